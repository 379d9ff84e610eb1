// Reading and writing the GPS receiver settings over the variant-1 link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/LoggerSessionFixture.h"
#include "device/records/GpsReceiverSettings.h"

namespace btd {
namespace {

using testing::EmulatedLoggerState;

class ReceiverSettingsTest : public testing::LoggerSessionFixture {};

TEST_F(ReceiverSettingsTest, ReadThenWriteRatesFixIntervalAndDgps) {
  Connect(5, "BNV5200", 0.2);
  // The edited values 500, 2, 3 and 4 all differ, so a setting read from the wrong place in a
  // reply fails the checks below.
  logger->Edit([](EmulatedLoggerState& s) {
    s.fixIntervalMs = 500;
    s.dgpsMode = 2;
    s.rates[17] = 3;  // ZDA
    s.rates[18] = 4;  // MCHN
  });
  GpsReceiverSettings settings;
  DeviceProgress progress;
  ASSERT_EQ(session->ReadReceiverSettings(settings, progress), 0);
  EXPECT_EQ(settings.firmwareRelease.str(), "M-core_2.02,0001");
  EXPECT_EQ(settings.fixIntervalMs, 500);
  EXPECT_EQ(settings.dgpsMode, 2);
  // Same order as the PMTK314 sentence: slots 0 to 5 hold GLL to GSV, and slots 17 and 18 hold ZDA
  // and MCHN, hence the 3 and 4 at the end.
  const int rates[] = {settings.rateGll, settings.rateRmc, settings.rateVtg, settings.rateGga,
                       settings.rateGsa, settings.rateGsv, settings.rateZda, settings.rateMchn};
  EXPECT_EQ(std::vector<int>(std::begin(rates), std::end(rates)), (std::vector<int>{0, 1, 0, 1, 1, 5, 3, 4}));
  EXPECT_EQ(progress.pos, progress.max);

  settings.rateGll = 1;
  settings.fixIntervalMs = 1000;
  ASSERT_EQ(session->WriteReceiverSettings(settings, progress), 0);
  // With this flag the rates go out as "PMTK314,-1", while the interval and DGPS sentences are
  // sent as before.
  settings.restoreDefaultOutput = 1;
  ASSERT_EQ(session->WriteReceiverSettings(settings, progress), 0);
  // Ten bodies: four queries from the read, then three sentences for each of the two writes.
  EXPECT_EQ(emu.ReceivedBodiesOnce(10),
            (std::vector<std::string>{"PMTK605", "PMTK400", "PMTK401", "PMTK414", "PMTK300,1000,0,0,0,0", "PMTK301,2",
                                      "PMTK314,1,1,0,1,1,5,0,0,0,0,0,0,0,0,0,0,0,3,4", "PMTK300,1000,0,0,0,0",
                                      "PMTK301,2", "PMTK314,-1"}));
  EXPECT_EQ(logger->State().rates[0], 1);
}

TEST_F(ReceiverSettingsTest, Py290HasAFixedOutput) {
  Connect(3, "PY-290", 0.2);
  GpsReceiverSettings settings;
  DeviceProgress progress;
  ASSERT_EQ(session->ReadReceiverSettings(settings, progress), 0);
  EXPECT_EQ(settings.rateRmc + settings.rateGga + settings.rateGsa + settings.rateGsv, 4);
  EXPECT_EQ(settings.rateGll, 0);
  EXPECT_EQ(session->WriteReceiverSettings(settings, progress), 0);
  // The only sentence is the read's PMTK605: the rates are filled in without a query, and the
  // write reports 0 without sending.
  EXPECT_EQ(emu.ReceivedBodiesOnce(1), (std::vector<std::string>{"PMTK605"}));
}

TEST_F(ReceiverSettingsTest, AFailedWriteStopsTheChain) {
  Connect(5, "BNV5200", 0.05);
  // With no handler PMTK301 goes unanswered. It is sent three times, the write returns 2, and
  // PMTK314 is not sent.
  emu.RemoveHandler("PMTK301");
  GpsReceiverSettings settings;
  DeviceProgress progress;
  EXPECT_EQ(session->WriteReceiverSettings(settings, progress), 2);
  EXPECT_EQ(emu.ReceivedBodiesOnce(4),
            (std::vector<std::string>{"PMTK300,0,0,0,0,0", "PMTK301,0", "PMTK301,0", "PMTK301,0"}));
}

}  // namespace
}  // namespace btd
