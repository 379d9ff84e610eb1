// Logger reply sentences (the body between '$' and '*') through every pure reader of the link: the
// reply dispatch of both command sets at each pending number, the identification, the hexadecimal
// fields, the log-criteria profile text, the EPO status, the output rates, the entry lists and the
// firmware and flash texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/NarrowString.h"
#include "device/link/LoggerCommandCatalogue.h"
#include "device/link/LoggerCommandCatalogue2.h"
#include "device/link/LoggerReplyDispatch.h"
#include "device/link/LoggerReplyValues.h"
#include "device/records/DeviceEntryLists.h"
#include "device/records/DeviceModelRow.h"
#include "device/records/EpoValidity.h"
#include "device/records/GpsReceiverSettings.h"
#include "device/records/HexField.h"
#include "device/records/LogCriteria.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::vector<btd::NarrowString> fields;
  btd::NarrowString(body).Split(fields, ',');

  for (const btd::LoggerCommandRow& row : btd::GetLoggerCommandCatalogue()) {
    const btd::ReplyDispatch d = btd::DispatchLoggerSentence(fields, row.pending, (size & 1) != 0);
    if (d.accepted && d.newPending != row.pending + 1 && !d.logChunk && row.pending != 159) {
      __builtin_trap();
    }
    row.ReplyFits(static_cast<int>(fields.size()));
  }
  for (const btd::LoggerCommandRow& row : btd::GetLoggerCommandCatalogue2()) {
    if (row.pending <= 0) {
      continue;
    }
    const btd::ReplyDispatch d = btd::DispatchLoggerSentence2(fields, row.pending, (size & 1) != 0);
    if (d.accepted && d.newPending != row.pending + 1 && !d.logChunk && row.pending != 43) {
      __builtin_trap();
    }
    if (d.accepted && d.logChunk && row.pending != 43) {
      __builtin_trap();
    }
  }
  for (int family : {3, 5, 13, 22, 23}) {
    btd::IdentifyFromAnswer(family, fields);
  }
  btd::IsIdentificationAnswer(fields);

  btd::EpoValidity validity;
  btd::ParseEpoStatusReply(fields, &validity);
  btd::GpsReceiverSettings receiver;
  btd::ParseOutputRatesReply(fields, &receiver);
  btd::DeviceEntryLists lists;
  const std::string_view values =
      body.find(',') == std::string::npos ? std::string_view() : std::string_view(body).substr(body.find(',') + 1);
  btd::ParseDatedEntries(values, lists);
  btd::ParseWeeklyEntries(values, lists);
  if (lists.GetDatedCount() > 3 || lists.GetWeeklyCount() > 21) {
    __builtin_trap();
  }
  btd::FormatDatedEntries(lists);
  btd::FormatWeeklyEntries(lists);
  btd::SupportsFastDownload(body);
  btd::FlashSizeFromId(body);
  btd::FlashSizeFromIdVariant2(body);
  btd::IsSafeSentenceValue(body);

  btd::LogCriteriaList criteria;
  std::vector<uint8_t> bytes;
  uint8_t chunk[2048];
  for (const btd::NarrowString& f : fields) {
    btd::HexFieldToInt(f.str());
    btd::HexFieldToBytes(f.str(), bytes);
    if (btd::HexFieldToBytes(f.str(), chunk, sizeof chunk) > static_cast<int>(2 * sizeof chunk)) {
      __builtin_trap();
    }
    btd::ParseLogCriteria(criteria, f.str());
    btd::DecimalFieldValue(f);
  }
  btd::FormatLogCriteriaGroups(criteria, true, true);
  return 0;
}
