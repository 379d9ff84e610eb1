#pragma once
// The six sentence check boxes of the drive dialogs, in the order their ids run (GLL first): the bit
// each owns in the NMEA output byte and in the G-mouse output byte, and its caption. SEN (bit 7 of the
// G-mouse byte) has a box of its own.
#include "config/SystemCfg.h"

namespace btd {

struct DriveSentenceBit {
  NmeaOutputBit nmea;
  GMouseOutputBit gMouse;
  const char* name;
};

inline constexpr DriveSentenceBit kDriveSentenceBits[6] = {
    {NmeaOutputBit::GLL, GMouseOutputBit::GLL, "GLL"}, {NmeaOutputBit::VTG, GMouseOutputBit::VTG, "VTG"},
    {NmeaOutputBit::GGA, GMouseOutputBit::GGA, "GGA"}, {NmeaOutputBit::GSA, GMouseOutputBit::GSA, "GSA"},
    {NmeaOutputBit::GSV, GMouseOutputBit::GSV, "GSV"}, {NmeaOutputBit::RMC, GMouseOutputBit::RMC, "RMC"},
};

}  // namespace btd
