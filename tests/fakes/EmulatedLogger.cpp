/*
 * Answers logger commands from a device state held in memory, so host code can run without a
 * device. The constructor registers handlers with the LoggerEmulator; a sentence passes through
 * Answer to the PMTK or PWQO branch, which reads or changes state_ and returns the reply bodies.
 * Flash reads go to ReadBlock or AnswerBulk, and upload packets to AnswerBinary once PMTK253 has
 * set binary mode. Tests inject faults through the small setters. The entry points lock mutex_,
 * and the helpers below Answer rely on that lock and must not take it again.
 */
#include "EmulatedLogger.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "device/records/DeviceModelRow.h"

namespace btd::testing {
namespace {

// Names routed to Answer. A new branch in AnswerPwqo or AnswerPmtk is reached only if its name is
// listed here too. LOG_DATA_READ is registered apart, for one model.
const char* const kCommands[] = {
    "PWQO000", "PWQO002", "PWQO003", "PWQO004", "PWQO005", "PWQO011", "PWQO012",    "PWQO013", "PWQO014", "PWQO015",
    "PWQO020", "PWQO182", "PWQO290", "PWQO999", "PWQOK41", "PWQOR27", "PWQOW5300B", "PMTK101", "PMTK103", "PMTK127",
    "PMTK253", "PMTK182", "PMTK300", "PMTK301", "PMTK314", "PMTK400", "PMTK401",    "PMTK414", "PMTK605", "PMTK607"};

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

std::string Dec(long long v) { return std::to_string(v); }

// Field 0 is the command name. A missing or non-numeric field reads as 0, so the caller cannot
// tell it from a 0 that was sent.
int Num(const EmulatorCommand& cmd, size_t i) { return i < cmd.fields.size() ? std::atoi(cmd.fields[i].c_str()) : 0; }

std::string Field(const EmulatorCommand& cmd, size_t i) { return i < cmd.fields.size() ? cmd.fields[i] : ""; }

uint32_t HexNum(const std::string& text) { return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16)); }

}  // namespace

// Starts with erased flash, every byte 0xFF. modelId_ must be set before the branch below tests
// it. The handlers capture this object, so it has to outlive any call the emulator makes to them.
EmulatedLogger::EmulatedLogger(LoggerEmulator& emu, int family, const std::string& name) : emu_(emu), name_(name) {
  state_.family = family;
  state_.flash.assign(state_.flashSize, 0xFF);
  modelId_ = MatchDeviceModelName(family, name);
  emu_.SetModelName(name);
  if (family == 5 && modelId_ == 13) {
    emu_.SetHandler("LOG_DATA_READ", [this](const EmulatorCommand& cmd, LoggerEmulator&) {
      AnswerBulk(cmd);
      return std::vector<std::string>();
    });
  }
  for (const char* command : kCommands) {
    emu_.SetHandler(command, [this](const EmulatorCommand& cmd, LoggerEmulator&) { return Answer(cmd); });
  }
  emu_.SetBinaryHandler([this](const std::string& input, LoggerEmulator&) { return AnswerBinary(input); });
}

// Applies to as many requests for this block as times says. If several entries match, the earliest
// with uses left is taken.
void EmulatedLogger::AddBulkFault(int block, BulkFault fault, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  bulkFaults_.push_back(BulkFaultEntry{block, fault, times});
}

std::vector<int> EmulatedLogger::BulkRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return bulkRequests_;
}

// Sends one 64 KiB block of flash and a four-byte trailer as raw bytes. The request must name the
// same block twice, spelled alike, and the block must lie wholly inside the flash; otherwise
// nothing is sent, though the request is still recorded.
void EmulatedLogger::AnswerBulk(const EmulatorCommand& cmd) {
  std::string bytes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int block = Num(cmd, 1);
    bulkRequests_.push_back(block);
    if (cmd.fields.size() != 3 || Field(cmd, 1) != Field(cmd, 2) || block < 0 ||
        static_cast<size_t>(block + 1) * 0x10000 > state_.flash.size()) {
      return;
    }
    // The extra 4 stands for the trailer: a length above 0x10000 later means that the trailer is
    // added. The short fault sets 65436, which loses both the last 100 bytes and the trailer.
    size_t length = 0x10000 + 4;
    for (BulkFaultEntry& f : bulkFaults_) {
      if (f.block == block && f.times > 0) {
        --f.times;
        if (f.kind == BulkFault::kSilent) {
          return;
        }
        length = 0x10000 - 100;
        break;
      }
    }
    const auto from = state_.flash.begin() + static_cast<long>(block) * 0x10000;
    bytes.assign(from, from + static_cast<long>(std::min<size_t>(length, 0x10000)));
    if (length > 0x10000) {
      bytes += std::string("\x5A\xA5\x00\x01", 4);
    }
    // Cuts at the exact byte: with a limit of 100000 and 65540 already counted, 34460 bytes
    // remain. ReadBlock stops at a whole chunk instead.
    if (pullAfter_ > 0 && chunkBytes_ + bytes.size() > pullAfter_) {
      bytes.resize(static_cast<size_t>(pullAfter_ - chunkBytes_));
      emu_.CloseAfterQueuedReplies();
    }
    chunkBytes_ += bytes.size();
  }
  emu_.SendRaw(bytes);
}

EmulatedLoggerState EmulatedLogger::State() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

// A shorter image leaves 0xFF behind it and a longer one is cut. The used size and record count
// are stored as given, not worked out from the image.
void EmulatedLogger::LoadFlash(const std::vector<uint8_t>& image, uint32_t memoryUsed, uint32_t records) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.flash.assign(state_.flashSize, 0xFF);
  std::copy_n(image.begin(), std::min<size_t>(image.size(), state_.flash.size()), state_.flash.begin());
  state_.memoryUsed = memoryUsed;
  state_.recordCount = records;
}

// The address must be the start of a chunk as ReadBlock cuts it: in a read from 0 with 2048-byte
// chunks, 0x800 hits the second chunk and 0x900 hits none.
void EmulatedLogger::AddChunkFault(uint32_t address, ChunkFault fault, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(Fault{address, fault, times});
}

void EmulatedLogger::OmitBlockAck(bool omit) {
  std::lock_guard<std::mutex> lock(mutex_);
  omitAck_ = omit;
}

// Moves the acknowledgement of the next blocks, as many as times says, to the front of the
// following block's replies. A hold takes precedence over OmitBlockAck.
void EmulatedLogger::HoldBlockAck(int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  holdAcks_ = times;
}

void EmulatedLogger::RefuseSettings(bool refuse) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuse_ = refuse;
}

void EmulatedLogger::PullCableAfter(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  pullAfter_ = bytes;
}

// Counts from this call, and 0 switches it off. If the limit falls on the last chunk of a block,
// that block is still acknowledged and the silence begins with the next read.
void EmulatedLogger::FallSilentAfterChunks(int chunks) {
  std::lock_guard<std::mutex> lock(mutex_);
  silentAfterChunks_ = chunks;
  silentBeforeAck_ = false;
  chunksSent_ = 0;
}

// Like FallSilentAfterChunks, except when the limit falls on a block's last chunk: with 32 chunks
// to a block and a limit of 32, the data is complete but the acknowledgement does not follow.
void EmulatedLogger::FallSilentBeforeAck(int chunks) {
  std::lock_guard<std::mutex> lock(mutex_);
  silentAfterChunks_ = chunks;
  silentBeforeAck_ = true;
  chunksSent_ = 0;
}

void EmulatedLogger::PaceToLineRate(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  pace_ = on;
  emu_.SetLineRate(on ? state_.deviceBaud : 0);
}

uint64_t EmulatedLogger::ChunkBytesSent() {
  std::lock_guard<std::mutex> lock(mutex_);
  return chunkBytes_;
}

std::vector<std::pair<uint32_t, uint32_t>> EmulatedLogger::BlockRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool EmulatedLogger::Has(int capability) const {
  const DeviceModelRow* row = FindDeviceModel(state_.family, modelId_);
  return row != nullptr && row->Has(capability);
}

std::vector<std::string> EmulatedLogger::Answer(const EmulatorCommand& cmd) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A device that stayed at its old rate cannot understand a host that has moved on, so there is
  // no reply until the two rates match again.
  if (stayAtRate_ && emu_.HostLine().baud != static_cast<uint32_t>(state_.deviceBaud)) {
    return {};
  }
  if (cmd.fields[0].rfind("PMTK", 0) == 0) {
    return AnswerPmtk(cmd);
  }
  return AnswerPwqo(cmd);
}

// A branch applies only when the model has the capability or the id it tests. A command that no
// branch takes gets an empty list, which means no reply.
std::vector<std::string> EmulatedLogger::AnswerPwqo(const EmulatorCommand& cmd) {
  EmulatedLoggerState& s = state_;
  const std::string& name = cmd.fields[0];
  const std::string f1 = Field(cmd, 1);
  const bool dmW5300 = s.family == 5 && modelId_ >= 10 && modelId_ <= 12;
  if (name == "PWQO000") {
    if (f1 == "WQO") {
      return {"PWQO001," + name_};
    }
    if (f1 == "MODE" && Has(kCapModeSwitch)) {
      return {"PWQO001,MODE," + Dec(s.rateSwitch)};
    }
    if (f1 == "W5200DN" && s.family == 5 && modelId_ >= 4 && modelId_ <= 6) {
      return {"PWQO001,W5200DN," + Dec(s.logByTime) + "," + Dec(s.logByDistance) + "," + Dec(s.logBySpeed) + ",0,0,0"};
    }
    return {};
  }
  if (name == "PWQO002" && Has(kCapDeviceName)) {
    if (f1 == "2") {
      // An empty name is reported as "0", and a single space written with 1 clears it, so writing
      // a space and reading back gives PWQO002,0,0.
      return {"PWQO002,0," + (s.deviceName.empty() ? std::string("0") : s.deviceName)};
    }
    if (f1 == "1") {
      s.deviceName = Field(cmd, 2) == " " ? std::string() : Field(cmd, 2);
      return {"PWQO002,3"};
    }
    return {};
  }
  if ((name == "PWQO003" && Has(kCapBuzzer)) || (name == "PWQO004" && Has(kCapVibration))) {
    int& flag = name == "PWQO003" ? s.buzzer : s.vibration;
    if (f1 == "0") {
      return {name + ",0," + Dec(flag)};
    }
    if (f1 == "2") {
      flag = Num(cmd, 2);
      return {name + ",2," + Dec(flag)};
    }
    return {};
  }
  if (name == "PWQO005" && Has(kCapPwqo005)) {
    if (f1 == "1") {
      return {"PWQO005,1," + Dec(s.poiButton)};
    }
    if (f1 == "2") {
      s.poiButton = Num(cmd, 2);
      return {"PWQO005,2"};
    }
    return {};
  }
  if (name == "PWQO011" && Has(kCapAutoGear)) {
    if (f1 == "1") {
      return {"PWQO011,1," + Dec(s.smartLog) + ",0,0,0," + Dec(s.smartLow) + "," + Dec(s.smartHigh)};
    }
    if (f1 == "2") {
      s.smartLog = s.smartLog ? 0 : 1;
      return {"PWQO011,2"};
    }
    if (f1 == "3") {
      s.smartLow = Num(cmd, 2);
      s.smartHigh = Num(cmd, 3);
      return {"PWQO011,3"};
    }
    return {};
  }
  if (Has(kCapEntryLists)) {
    if (name == "PWQO014") {
      return {"PWQO014," + s.datedEntries};
    }
    if (name == "PWQO015") {
      return {"PWQO015," + s.weeklyEntries};
    }
    if (name == "PWQO012" || name == "PWQO013") {
      // The list contains commas itself, so it is cut from the body after the name and one comma:
      // PWQO012,a,b gives a,b. The min keeps a bare PWQO012, 7 characters long, from asking substr
      // for position 8, which would throw.
      std::string rest = cmd.body.substr(std::min(cmd.body.size(), name.size() + 1));
      (name == "PWQO012" ? s.datedEntries : s.weeklyEntries) = rest;
      return {name};
    }
  }
  if (name == "PWQO020" && Has(kCapPwqo020)) {
    if (f1 == "0") {
      return {"PWQO020,0," + Dec(s.pwqo020[0]) + "," + Dec(s.pwqo020[1])};
    }
    if (f1 == "1") {
      s.pwqo020[0] = Num(cmd, 2);
      s.pwqo020[1] = Num(cmd, 3);
      return {"PWQO020,1"};
    }
    return {};
  }
  // Must stand before the general PWQO182 branch, which ends without a reply. Sub-commands not
  // handled here, such as SEC or LOG, fall through to it.
  if (name == "PWQO182" && Variant2()) {
    if (f1 == "2") {
      switch (Num(cmd, 2)) {
        case 8:
          return {"PWQO182,3,8," + Hex(s.memoryUsed)};
        case 9:
          return {std::string("PWQO182,3,9,") + (s.flashSize == 0x800000 ? "1C2017" : "1C2016")};
        case 10:
          return {"PWQO182,3,10," + Hex(s.recordCount)};
        default:
          return {};
      }
    }
    if (f1 == "6" && Field(cmd, 2) == "1") {
      s.flash.assign(s.flash.size(), 0xFF);
      s.memoryUsed = 0;
      s.recordCount = 0;
      return {"PWQO001,182,3"};
    }
    if (f1 == "7") {
      return ReadBlock(HexNum(Field(cmd, 2)), HexNum(Field(cmd, 3)));
    }
  }
  if (name == "PWQO182") {
    if (f1 == "SEC" || f1 == "DIS" || f1 == "SPD") {
      (f1 == "SEC" ? s.logByTime : f1 == "DIS" ? s.logByDistance : s.logBySpeed) = Num(cmd, 2);
      return {"PWQO182," + f1 + "," + Field(cmd, 2)};
    }
    if (f1 == "LOG") {
      s.logging = Num(cmd, 3);
      return {"PWQO182,LOG,1," + Dec(s.logging)};
    }
    if (f1 == "10" && Has(kCapLogin)) {
      const int op = Num(cmd, 2);
      switch (op) {
        case 5:
          // Only a matching user and password change the setting. The reply gives the present
          // value either way, so a refused change shows as an unchanged value.
          if (Field(cmd, 3) == s.user && Field(cmd, 4) == s.password) {
            s.loginCheck = Num(cmd, 5) > 0 ? 1 : 0;
          }
          return {"PWQO182,10,5," + Dec(s.loginCheck)};
        case 6:
          return {"PWQO182,10,6," + Dec(s.loginCheck)};
        case 1:
          return {"PWQO182,10,1," + Dec(Field(cmd, 3) == s.user && Field(cmd, 4) == s.password ? 1 : 0)};
        case 2:
          if (Field(cmd, 3) == s.user && Field(cmd, 4) == s.password) {
            s.user = Field(cmd, 5);
            s.password = Field(cmd, 6);
            return {"PWQO182,10,2,1"};
          }
          return {"PWQO182,10,2,0"};
        case 4:
          s.flash.assign(s.flash.size(), 0xFF);
          s.memoryUsed = 0;
          s.recordCount = 0;
          return {"PWQO182,10,4,1"};
        default:
          return {};
      }
    }
    return {};
  }
  if (name == "PWQO290" && s.family == 3 && modelId_ == 20) {
    if (f1 == "0") {
      return {"PWQO290,0," + Field(cmd, 2) + "," + Dec(Field(cmd, 2) == "7" ? s.py290FastLog : s.py290Status)};
    }
    (f1 == "7" ? s.py290FastLog : s.py290Status) = Num(cmd, 2);
    return {"PWQO290," + f1};
  }
  if (name == "PWQOK41" && modelId_ == 18) {
    if (f1 == "0") {
      return {"PWQOK41,0," + Dec(s.k41)};
    }
    s.k41 = Num(cmd, 2);
    return {"PWQOK41,2"};
  }
  if (name == "PWQOR27" && Has(kCapOwnDialog)) {
    if (f1 == "0") {
      std::string reply = "PWQOR27,0";
      for (const std::string& p : s.criteriaProfiles) {
        reply += "," + p;
      }
      return {reply};
    }
    if (f1 == "1") {
      s.criteriaProfiles.assign(cmd.fields.begin() + 2, cmd.fields.end());
      return {"PWQOR27,1"};
    }
    return {};
  }
  if (name == "PWQO999") {
    ++s.defaults;
    return {"PWQO999"};
  }
  if (name == "PWQOW5300B" && dmW5300) {
    const int n = Num(cmd, 1);
    if (n == 0) {
      std::string reply = "PWQOW5300B,0";
      for (const std::string& f : s.w5300Status) {
        reply += "," + f;
      }
      return {reply};
    }
    // Numbers 1 to 3 write entries 0 to 2, and 4 to 7 write pairs from entry 3 on: 4 writes
    // entries 3 and 4, and 7 writes 9 and 10. The list therefore needs at least 11 entries.
    if (n >= 1 && n <= 3) {
      s.w5300Status[n - 1] = Field(cmd, 2);
      return {"PWQOW5300B," + Dec(n) + "," + Field(cmd, 2)};
    }
    if (n >= 4 && n <= 7) {
      s.w5300Status[3 + 2 * (n - 4)] = Field(cmd, 2);
      s.w5300Status[4 + 2 * (n - 4)] = Field(cmd, 3);
      return {"PWQOW5300B," + Dec(n) + "," + Field(cmd, 2) + "," + Field(cmd, 3)};
    }
    if (n == 8) {
      if (Field(cmd, 2) == "0") {
        return {"PWQOW5300B,8,0," + Dec(s.w5300Vibration[0]) + "," + Dec(s.w5300Vibration[1])};
      }
      s.w5300Vibration[0] = Num(cmd, 3);
      s.w5300Vibration[1] = Num(cmd, 4);
      return {"PWQOW5300B,8,1"};
    }
    if (n == 9) {
      ++s.defaults;
      return {"PWQOW5300B,9"};
    }
  }
  return {};
}

// In the PMTK001 acknowledgements the last field is the result: 3 when the command was carried out
// and 2 when it failed.
std::vector<std::string> EmulatedLogger::AnswerPmtk(const EmulatorCommand& cmd) {
  EmulatedLoggerState& s = state_;
  const std::string& name = cmd.fields[0];
  if (name == "PMTK605") {
    return {"PMTK705," + s.firmware};
  }
  if (name == "PMTK400") {
    return {"PMTK500," + Dec(s.fixIntervalMs) + ",0,0,0,0"};
  }
  if (name == "PMTK300") {
    s.fixIntervalMs = Num(cmd, 1);
    return {"PMTK001,300,3"};
  }
  if (name == "PMTK401") {
    return {"PMTK501," + Dec(s.dgpsMode)};
  }
  if (name == "PMTK301") {
    s.dgpsMode = Num(cmd, 1);
    return {"PMTK001,301,3"};
  }
  if (name == "PMTK414") {
    std::string reply = "PMTK514";
    for (int r : s.rates) {
      reply += "," + Dec(r);
    }
    return {reply};
  }
  if (name == "PMTK314") {
    // -1 is acknowledged but leaves the rates alone. Otherwise field i + 1 sets rate i, and a
    // command with fewer than 19 values leaves the later rates as they were.
    if (Field(cmd, 1) != "-1") {
      for (size_t i = 0; i < 19 && i + 1 < cmd.fields.size(); ++i) {
        s.rates[i] = Num(cmd, i + 1);
      }
    }
    return {"PMTK001,314,3"};
  }
  if (name == "PMTK607") {
    return {"PMTK707," + Dec(s.epoSets) + "," + Dec(s.epoWeek1) + "," + Dec(s.epoSeconds1) + "," + Dec(s.epoWeek2) +
            "," + Dec(s.epoSeconds2)};
  }
  if (name == "PMTK253" && Has(kCapEpo)) {
    // No sentence answers this command. After mode 1 the input goes to AnswerBinary until a type
    // 253 packet ends binary mode.
    s.epoModeCommands.push_back(cmd.body);
    if (Field(cmd, 1) == "1") {
      emu_.SetBinaryMode(true);
    }
    return {};
  }
  if (name == "PMTK127") {
    s.epoSets = 0;
    return {"PMTK001,127,3"};
  }
  if (name == "PMTK101") {
    ++s.restarts;
    return {};
  }
  if (name == "PMTK103") {
    ++s.coldResets;
    return {};
  }
  if (name != "PMTK182" || Variant2()) {
    return {};
  }
  const int op = Num(cmd, 1);
  const int item = Num(cmd, 2);
  const std::string ack = refuse_ ? ",2" : ",3";
  switch (op) {
    case 1: {
      const std::string value = Field(cmd, 3);
      if (!refuse_) {
        switch (item) {
          case 2:
            s.mask = value == "00000" ? 0 : HexNum(value);
            break;
          case 3:
            s.logByTime = Num(cmd, 3);
            break;
          case 4:
            s.logByDistance = Num(cmd, 3);
            break;
          case 5:
            s.logBySpeed = Num(cmd, 3);
            break;
          case 6:
            s.recordingMethod = Num(cmd, 3);
            break;
          default:
            break;
        }
      }
      return {"PMTK001,182,1" + ack};
    }
    case 2:
      switch (item) {
        case 2:
          return {"PMTK182,3,2," + Hex(s.mask)};
        case 3:
          return {"PMTK182,3,3," + Dec(s.logByTime)};
        case 4:
          return {"PMTK182,3,4," + Dec(s.logByDistance)};
        case 5:
          return {"PMTK182,3,5," + Dec(s.logBySpeed)};
        case 6:
          return {"PMTK182,3,6," + Dec(s.recordingMethod)};
        case 8:
          return {"PMTK182,3,8," + Hex(s.memoryUsed)};
        case 7:
          // The value 2 marks logging and 4 marks recording method 2, so logging with that method
          // gives 6.
          return {"PMTK182,3,7," + Dec((s.logging != 0 ? 2 : 0) | (s.recordingMethod == 2 ? 4 : 0))};
        case 9:
          return {"PMTK182,3,9," + JedecId(s.flashSize)};
        case 10:
          return {"PMTK182,3,10," + Hex(s.recordCount)};
        default:
          return {};
      }
    case 4:
    case 5:
      s.logging = op == 4 ? 1 : 0;
      return {"PMTK001,182," + Dec(op) + ",3"};
    case 6:
      if (eraseFails_) {
        return {"PMTK001,182,6,2"};
      }
      s.flash.assign(s.flash.size(), 0xFF);
      s.memoryUsed = 0;
      s.recordCount = 0;
      // The flash is already cleared here; only the reply is held back, as it would be by a slow
      // erase.
      if (eraseMs_ > 0) {
        emu_.DelayNextReply(eraseMs_);
      }
      return {"PMTK001,182,6,3"};
    case 7:
      return ReadBlock(HexNum(Field(cmd, 2)), HexNum(Field(cmd, 3)));
    case 9:
      return {"PMTK001,182,9,3"};
    case 14:
      // Plays a device that does not follow the change: deviceBaud keeps its value, so Answer then
      // ignores commands sent at another rate.
      if (stayAtRate_) {
        if (hangsOnSwitch_) {
          emu_.SetSilent(true);
        }
        return acknowledgeSwitch_ ? std::vector<std::string>{"PMTK001,182,14,3"} : std::vector<std::string>{};
      }
      s.deviceBaud = Num(cmd, 2);
      if (pace_) {
        emu_.SetLineRate(s.deviceBaud);
      }
      if (switchNoise_) {
        StartSwitchNoise(static_cast<uint32_t>(s.deviceBaud));
      }
      return {};
    default:
      return {};
  }
}

// Builds the replies for one block read: data chunks as hex text, then the acknowledgement. Faults
// are applied on the way, and a pulled cable or a silence ends the block early without its
// acknowledgement.
std::vector<std::string> EmulatedLogger::ReadBlock(uint32_t address, uint32_t length) {
  static const char kHex[] = "0123456789ABCDEF";
  requests_.emplace_back(address, length);
  std::vector<std::string> replies;
  if (ackHeld_) {
    replies.push_back("PMTK001,182,7,3");
    ackHeld_ = false;
  }
  bool pulled = false;
  // Chunks of at most this many bytes from the address asked, the last one short so that the
  // chunks cover exactly the range asked; addresses past the end of the flash wrap around, as the
  // chip's do.
  const uint32_t chunk = Variant2() ? 128 : 2048;
  const std::string prefix = Variant2() ? "PWQO182,8," : "PMTK182,8,";
  const uint32_t flashSize = static_cast<uint32_t>(state_.flash.size());
  // A request for 5000 bytes in 2048-byte chunks gives 2048, 2048 and 904. The flashSize test
  // keeps the modulo below from dividing by zero.
  for (uint32_t done = 0; done < length && flashSize > 0; done += chunk) {
    const uint32_t at = address + done;
    const uint32_t size = std::min(chunk, length - done);
    // A chunk that would pass the limit is not sent at all: with a limit of 5000, two chunks (4096
    // bytes) go out before the link closes.
    if (pullAfter_ > 0 && chunkBytes_ + size > pullAfter_) {
      pulled = true;
      break;
    }
    if (silentAfterChunks_ > 0 && chunksSent_ >= silentAfterChunks_) {
      emu_.SetSilent(true);
      return replies;
    }
    ++chunksSent_;
    uint32_t sendAt = at;
    size_t bytes = size;
    int copies = 1;
    for (Fault& f : faults_) {
      if (f.address == at && f.times > 0) {
        --f.times;
        switch (f.kind) {
          case ChunkFault::kMissing:
            copies = 0;
            break;
          case ChunkFault::kRepeated:
            copies = 2;
            break;
          case ChunkFault::kShort:
            bytes = size - 1;
            break;
          case ChunkFault::kWrongAddress:
            sendAt = at + size;
            break;
        }
        break;
      }
    }
    std::string data;
    data.reserve(bytes * 2);
    for (size_t i = 0; i < bytes; ++i) {
      uint8_t b = state_.flash[(at + i) % flashSize];
      data += kHex[b >> 4];
      data += kHex[b & 0xF];
    }
    for (int c = 0; c < copies; ++c) {
      replies.push_back(prefix + std::string(8 - std::min<size_t>(8, Hex(sendAt).size()), '0') + Hex(sendAt) + "," +
                        data);
      // Counts flash bytes, not hex characters, and once per copy: a missing chunk adds nothing
      // and a repeated one adds twice its size.
      chunkBytes_ += size;
    }
  }
  if (pulled) {
    emu_.CloseAfterQueuedReplies();
    return replies;
  }
  if (silentBeforeAck_ && silentAfterChunks_ > 0 && chunksSent_ >= silentAfterChunks_) {
    emu_.SetSilent(true);
    return replies;
  }
  if (holdAcks_ > 0) {
    --holdAcks_;
    ackHeld_ = true;
  } else if (!omitAck_) {
    replies.push_back("PMTK001,182,7,3");
  }
  return replies;
}

void EmulatedLogger::FailErase(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  eraseFails_ = fail;
}

void EmulatedLogger::SetEraseMs(int ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  eraseMs_ = ms;
}

void EmulatedLogger::NoiseDuringBaudSwitch(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  switchNoise_ = on;
}

void EmulatedLogger::StayAtRateOnSwitch(bool stay, bool acknowledge, bool hangs) {
  std::lock_guard<std::mutex> lock(mutex_);
  stayAtRate_ = stay;
  acknowledgeSwitch_ = acknowledge;
  hangsOnSwitch_ = hangs;
}

void EmulatedLogger::StartSwitchNoise(uint32_t baud) { emu_.SendNoiseUntilHostBaud(baud, 6000); }

// The middle byte is the flash size as a power of two, rounded up: 0x800000 is 2 to the 23rd, and
// 23 is 0x17, so the text is C2201718. The limit of 31 keeps the shift within 32 bits.
std::string JedecId(uint32_t flashSize) {
  int n = 0;
  while (n < 31 && (1u << n) < flashSize) {
    ++n;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "C220%02X18", n);
  return buf;
}

// Returns how many input bytes are used up: 0 asks for more, 1 skips a byte to look for the next
// packet start, and a full length removes one packet, good or bad. The input must hold at least
// one byte.
size_t EmulatedLogger::AnswerBinary(const std::string& input) {
  std::lock_guard<std::mutex> lock(mutex_);
  EmulatedLoggerState& s = state_;
  auto at = [&](size_t i) { return static_cast<uint8_t>(input[i]); };
  if (at(0) != 0x04) {
    return 1;  // line noise between packets
  }
  if (input.size() < 4) {
    return 0;
  }
  const size_t length = at(2) | (at(3) << 8);
  // Nine bytes are the least that hold preamble, length, type, checksum and terminator, so the
  // indexes below stay in range. The upper limit keeps noise from making the parser wait for up to
  // 65535 bytes.
  if (at(1) != 0x24 || length < 9 || length > 4096) {
    return 1;
  }
  if (input.size() < length) {
    return 0;
  }
  std::vector<uint8_t> p(input.begin(), input.begin() + static_cast<long>(length));
  uint8_t sum = 0;
  for (size_t i = 2; i + 3 < length; ++i) {
    sum ^= p[i];
  }
  const bool framed = p[length - 3] == sum && p[length - 2] == 0x0D && p[length - 1] == 0x0A;
  const int type = p[4] | (p[5] << 8);
  if (type == 253) {
    s.epoReturnPackets.push_back(p);
    emu_.SetBinaryMode(false);
    return length;
  }
  const int sequence = p[6] | (p[7] << 8);
  // The sequence must equal the number accepted so far. A packet that fails is used up and counted
  // without an answer, which the host sees as a missing acknowledgement.
  if (!framed || length != 191 || type != 722 || sequence != s.epoPackets) {
    ++s.epoBadPackets;
    return length;
  }
  s.epoRecords.insert(s.epoRecords.end(), p.begin() + 8, p.begin() + 188);
  ++s.epoPackets;
  std::string ack = {0x04, 0x24, 12,   0,   0x02, 0x00, static_cast<char>(p[6]), static_cast<char>(p[7]),
                     0x01, 0,    0x0D, 0x0A};
  // XOR of bytes 2 to 8: for sequence 42 that is 0x0C ^ 0x02 ^ 0x2A ^ 0x01 = 0x25.
  for (size_t i = 2; i < 9; ++i) {
    ack[9] = static_cast<char>(ack[9] ^ ack[i]);
  }
  emu_.SendRaw(ack);
  return length;
}

}  // namespace btd::testing
