/*
 * Turns warnings of Qt's model tester into test failures by way of a message handler that stays
 * installed as long as the ModelCheck lives.
 */
#include "GridTestUtil.h"

#include <cstring>

namespace btd::testing {

int ModelCheck::failures_ = 0;

ModelCheck::ModelCheck(QAbstractItemModel* model) {
  failures_ = 0;
  previous_ = qInstallMessageHandler(&ModelCheck::Handler);
  tester_ = new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
}

ModelCheck::~ModelCheck() {
  // The tester goes first, so that anything it still reports reaches Handler.
  delete tester_;
  qInstallMessageHandler(previous_);
}

void ModelCheck::Handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtDebugMsg && context.category && std::strcmp(context.category, "qt.modeltest") == 0) {
    ++failures_;
    ADD_FAILURE() << "model tester: " << message.toStdString();
  }
}

}  // namespace btd::testing
