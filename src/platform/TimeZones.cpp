#include "platform/TimeZones.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tzfmt.h>
#include <unicode/tznames.h>
#include <unicode/udata.h>
#include <unicode/ures.h>

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/RegTree.h"
#include "platform/UiText.h"
#include "platform/VectorState.h"

namespace btd {

namespace {

// Qt's zone lookups (a zone made from its id, with TZ unset) return with the upper halves of the AVX
// registers in use, which slows all later trigonometry of the thread: each lookup here clears them.
struct ClearUpperStateOnReturn {
  ClearUpperStateOnReturn() = default;
  ClearUpperStateOnReturn(const ClearUpperStateOnReturn&) = delete;
  ClearUpperStateOnReturn& operator=(const ClearUpperStateOnReturn&) = delete;
  ~ClearUpperStateOnReturn() { ClearUpperVectorState(); }
};

constexpr unsigned kUtcNameText = 4428;       // "Coordinated Universal Time"
constexpr unsigned kDatelineNameText = 4429;  // "Dateline"

struct Catalogue {
  std::vector<MachineTimeZone> rows;
  // Resolved zone file -> Windows name, so that aliases Qt's table lacks ("UTC", "Asia/Kolkata") map too.
  std::map<std::string, std::string> fileToWindows;
  std::map<std::string, std::string> windowsToIana;  // the zone each row is made from
};

std::string ZoneInfoDir() {
  const char* dir = std::getenv("TZDIR");
  return (dir && *dir) ? dir : "/usr/share/zoneinfo";
}

std::string ResolvedZoneFile(const std::string& id) {
  if (id.empty()) {
    return {};
  }
  std::error_code ec;
  std::filesystem::path p = id[0] == '/' ? std::filesystem::path(id) : std::filesystem::path(ZoneInfoDir()) / id;
  std::filesystem::path c = std::filesystem::canonical(p, ec);
  if (ec || !std::filesystem::is_regular_file(c, ec)) {
    return {};
  }
  return c.string();
}

void PutWord(uint8_t* p, int offset, uint16_t v) {
  p[offset] = static_cast<uint8_t>(v);
  p[offset + 1] = static_cast<uint8_t>(v >> 8);
}

void PutLong(uint8_t* p, int offset, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) {
    p[offset + i] = static_cast<uint8_t>(u >> (8 * i));
  }
}

// A transition as the recurring SYSTEMTIME rule of a TZI block: year 0, month, weekday (0 = Sunday),
// week of the month 1..5 (5 = last), and the wall-clock time before the change.
void PutRule(uint8_t* tzi, int offset, const QDateTime& atUtc, int offsetBefore) {
  QDateTime local = atUtc.toOffsetFromUtc(offsetBefore);
  QDate d = local.date();
  QTime t = local.time();
  int week = (d.day() - 1) / 7 + 1;
  if (d.day() + 7 > d.daysInMonth()) {
    week = 5;
  }
  PutWord(tzi, offset + 0, 0);
  PutWord(tzi, offset + 2, static_cast<uint16_t>(d.month()));
  PutWord(tzi, offset + 4, static_cast<uint16_t>(d.dayOfWeek() % 7));
  PutWord(tzi, offset + 6, static_cast<uint16_t>(week));
  PutWord(tzi, offset + 8, static_cast<uint16_t>(t.hour()));
  PutWord(tzi, offset + 10, static_cast<uint16_t>(t.minute()));
  PutWord(tzi, offset + 12, static_cast<uint16_t>(t.second()));
  PutWord(tzi, offset + 14, static_cast<uint16_t>(t.msec()));
}

// Fills the TZI block from this year's rule; returns the standard offset in seconds.
int FillTzi(const QTimeZone& zone, uint8_t* tzi) {
  std::memset(tzi, 0, kTziSize);
  QDateTime now = QDateTime::currentDateTimeUtc();
  int year = now.date().year();
  QDateTime from(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
  QDateTime to(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC);
  if (!zone.isValid()) {
    return 0;
  }
  int startOffset = zone.offsetFromUtc(from);
  QTimeZone::OffsetDataList changes = zone.transitions(from, to);
  int low = startOffset;
  int high = startOffset;
  for (const auto& c : changes) {
    low = std::min(low, c.offsetFromUtc);
    high = std::max(high, c.offsetFromUtc);
  }
  // Daylight saving: the larger of the year's two offsets, entered and left again within the year.
  int intoDaylight = -1;
  int intoStandard = -1;
  for (int i = 0; i < static_cast<int>(changes.size()); ++i) {
    if (changes[i].offsetFromUtc == high && intoDaylight < 0) {
      intoDaylight = i;
    }
    if (changes[i].offsetFromUtc == low && intoStandard < 0) {
      intoStandard = i;
    }
  }
  if (high == low || intoDaylight < 0 || intoStandard < 0) {
    int offset = zone.offsetFromUtc(now);
    PutLong(tzi, 0, -offset / 60);
    return offset;
  }
  auto before = [&](int i) { return i == 0 ? startOffset : changes[i - 1].offsetFromUtc; };
  PutLong(tzi, 0, -low / 60);
  PutLong(tzi, 4, 0);
  PutLong(tzi, 8, -(high - low) / 60);
  PutRule(tzi, 12, changes[intoStandard].atUtc, before(intoStandard));
  PutRule(tzi, 28, changes[intoDaylight].atUtc, before(intoDaylight));
  return low;
}

std::u16string OffsetText(int seconds) {
  int minutes = seconds / 60;
  char16_t sign = minutes < 0 ? u'-' : u'+';
  minutes = std::abs(minutes);
  std::u16string s = u"(UTC";
  s.push_back(sign);
  s.push_back(static_cast<char16_t>(u'0' + minutes / 600));
  s.push_back(static_cast<char16_t>(u'0' + minutes / 60 % 10));
  s.push_back(u':');
  s.push_back(static_cast<char16_t>(u'0' + minutes % 60 / 10));
  s.push_back(static_cast<char16_t>(u'0' + minutes % 10));
  s.push_back(u')');
  return s;
}

std::u16string CityOf(const std::string& ianaId) {
  size_t slash = ianaId.rfind('/');
  std::string city = slash == std::string::npos ? ianaId : ianaId.substr(slash + 1);
  std::replace(city.begin(), city.end(), '_', ' ');
  return QString::fromStdString(city).toStdU16String();
}

std::u16string FromIcu(const icu::UnicodeString& text) {
  return std::u16string(text.getBuffer(), text.getBuffer() + text.length());
}

// A zone's names in one language, from the system's ICU data. Each piece is empty where the data has
// none for the language.
struct IcuZoneNames {
  std::u16string generic;   // "Mitteleuropäische Zeit": the long generic name
  std::u16string standard;  // "Mitteleuropäische Normalzeit": the long standard name
  std::u16string location;  // "Polen (Ortszeit)", "Astrachan (Ortszeit)": the zone's place as a name
  std::u16string city;      // "Warschau": the zone's exemplar city
  std::u16string country;   // "Polen": the name of the zone's country
  // The language's pattern for a place's standard time ("{0}, стандартное время"), empty without one.
  std::u16string standardOfPlace;
};

// One set of name tables per language, made once: building them reads a good part of the zone data.
class IcuZoneNameTables {
 public:
  static IcuZoneNameTables& Get() {
    static IcuZoneNameTables tables;
    return tables;
  }

  IcuZoneNames Names(const std::string& ianaId, const std::string& localeName) {
    IcuZoneNames names;
    const std::lock_guard<std::mutex> lock(mutex_);
    Tables& t = TablesOf(localeName);
    if (!t.names || !t.format) {
      return names;
    }
    names.standardOfPlace = t.standardOfPlace;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString id;
    UBool isSystemId = false;
    icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(ianaId), id, isSystemId, status);
    if (U_FAILURE(status) || !isSystemId) {
      return names;
    }
    const UDate now = icu::Calendar::getNow();
    icu::UnicodeString text;
    names.generic = FromIcu(t.names->getDisplayName(id, UTZNM_LONG_GENERIC, now, text));
    text.remove();
    names.standard = FromIcu(t.names->getDisplayName(id, UTZNM_LONG_STANDARD, now, text));
    text.remove();
    names.city = FromIcu(t.names->getExemplarLocationName(id, text));
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    text.remove();
    t.format->format(UTZFMT_STYLE_GENERIC_LOCATION, *zone, now, text);
    // Without a place the format falls back to an offset ("GMT+03:00"), which the list shows already.
    if (!text.startsWith(icu::UnicodeString(u"GMT")) && !text.startsWith(icu::UnicodeString(u"UTC"))) {
      names.location = FromIcu(text);
    }
    char region[8] = {};
    status = U_ZERO_ERROR;
    icu::TimeZone::getRegion(id, region, sizeof region, status);
    if (U_SUCCESS(status) && std::strcmp(region, "001") != 0) {
      text.remove();
      names.country = FromIcu(icu::Locale("und", region).getDisplayCountry(t.locale, text));
      if (names.country == QString::fromLatin1(region).toStdU16String()) {
        names.country.clear();  // the data has no name for the country in the language
      }
    }
    return names;
  }

 private:
  struct Tables {
    icu::Locale locale;
    std::unique_ptr<icu::TimeZoneNames> names;
    std::unique_ptr<icu::TimeZoneFormat> format;
    std::u16string standardOfPlace;
  };

  // The zone data's "regionFormatStandard" of the language, or of the language it falls back to.
  static std::u16string StandardOfPlace(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    UResourceBundle* zone = ures_open(U_ICUDATA_NAME U_TREE_SEPARATOR_STRING "zone", locale.getName(), &status);
    UResourceBundle* strings = ures_getByKey(zone, "zoneStrings", nullptr, &status);
    int32_t length = 0;
    const UChar* text = ures_getStringByKey(strings, "regionFormatStandard", &length, &status);
    std::u16string pattern;
    if (U_SUCCESS(status) && text && length > 0) {
      pattern.assign(text, text + length);
    }
    ures_close(strings);
    ures_close(zone);
    return pattern;
  }

  Tables& TablesOf(const std::string& localeName) {
    auto it = tables_.find(localeName);
    if (it == tables_.end()) {
      Tables t;
      t.locale = icu::Locale(localeName.empty() ? "en_US" : localeName.c_str());
      UErrorCode status = U_ZERO_ERROR;
      t.names.reset(icu::TimeZoneNames::createInstance(t.locale, status));
      if (U_FAILURE(status)) {
        t.names.reset();
      }
      status = U_ZERO_ERROR;
      t.format.reset(icu::TimeZoneFormat::createInstance(t.locale, status));
      if (U_FAILURE(status)) {
        t.format.reset();
      }
      t.standardOfPlace = StandardOfPlace(t.locale);
      it = tables_.emplace(localeName, std::move(t)).first;
    }
    return it->second;
  }

  std::mutex mutex_;
  std::map<std::string, Tables> tables_;
};

// The zone's place named by its country where the data names it by its city ("Astrachan (Ortszeit)"
// becomes "Russland (Ortszeit)"), so that the city beside it says something of its own.
std::u16string CountryLocation(const IcuZoneNames& names) {
  if (names.location.empty() || names.city.empty() || names.country.empty()) {
    return names.location;
  }
  const size_t at = names.location.find(names.city);
  if (at == std::u16string::npos) {
    return names.location;
  }
  std::u16string location = names.location;
  location.replace(at, names.city.size(), names.country);
  return location;
}

// The first of the zone's names that says more than its city: the generic name, the standard name
// (some languages' generic names are the city's: "Москва"), then its place. Empty when none does.
std::u16string NameBesideCity(const IcuZoneNames& names) {
  for (const std::u16string& name : {names.generic, names.standard, CountryLocation(names)}) {
    if (!name.empty() && name != names.city) {
      return name;
    }
  }
  return std::u16string();
}

// Where the language names the zone by nothing but its city ("Сингапур"): the language's standard time
// of the zone's country, else of its city ("Сингапур, стандартное время"). Empty when the language has no
// pattern for it.
std::u16string StandardTimeOfPlace(const IcuZoneNames& names) {
  const std::u16string& place = names.country.empty() ? names.city : names.country;
  const size_t at = names.standardOfPlace.find(u"{0}");
  if (place.empty() || at == std::u16string::npos) {
    return std::u16string();
  }
  std::u16string name = names.standardOfPlace;
  name.replace(at, 3, place);
  return name == names.city ? std::u16string() : name;
}

// A zone's name after its offset, wholly in the language (a locale name; empty for English): the zone
// data's name of the zone with its city in brackets. A zone the data gives no name of its own is
// named by its place, one the language names by its city alone by the standard time of its place. A
// piece the data lacks in the language is taken in English. The fixed offsets
// take their Windows names, from the string tables when named is set (the English ones otherwise or
// without a table).
std::u16string ZoneName(const std::string& keyName, const std::string& ianaId, const std::string& localeName,
                        bool named) {
  auto text = [named](unsigned id, std::u16string english) {
    std::u16string loaded = named ? LoadUiText(id) : std::u16string();
    return loaded.empty() ? english : loaded;
  };
  if (keyName.rfind("UTC", 0) == 0 && ianaId.rfind("Etc/", 0) == 0) {
    // The Windows names for the fixed offsets: "Coordinated Universal Time", "...+12", "...-02".
    return text(kUtcNameText, u"Coordinated Universal Time") +
           QString::fromStdString(keyName.substr(3)).toStdU16String();
  }
  if (ianaId.rfind("Etc/", 0) == 0) {
    // Other fixed offsets ("Dateline Standard Time"): the zone id's sign reads backwards, so use the name.
    std::string shortName = keyName.substr(0, keyName.rfind(" Standard Time"));
    std::u16string english = QString::fromStdString(shortName).toStdU16String();
    return shortName == "Dateline" ? text(kDatelineNameText, english) : english;
  }
  IcuZoneNameTables& tables = IcuZoneNameTables::Get();
  const IcuZoneNames names = tables.Names(ianaId, localeName);
  std::u16string city = names.city;
  std::u16string name = NameBesideCity(names);
  if (!localeName.empty() && name.empty() && !city.empty()) {
    name = StandardTimeOfPlace(names);
  }
  if (!localeName.empty() && (city.empty() || name.empty())) {
    const IcuZoneNames english = tables.Names(ianaId, std::string());
    city = city.empty() ? english.city : city;
    name = name.empty() ? NameBesideCity(english) : name;
  }
  if (city.empty()) {
    city = CityOf(ianaId);
  }
  return name.empty() ? city : name + u" (" + city + u")";
}

MachineTimeZone MakeRow(const std::string& keyName, const std::string& ianaId) {
  MachineTimeZone row;
  row.keyName = QString::fromStdString(keyName).toStdU16String();
  row.standardName = row.keyName;
  QTimeZone zone(QByteArray::fromStdString(ianaId));
  int standardOffset = FillTzi(zone, row.tzi);
  const std::u16string name = ZoneName(keyName, ianaId, std::string(), false);
  row.display = (keyName == "UTC" ? std::u16string(u"(UTC)") : OffsetText(standardOffset)) + u" " + name;
  return row;
}

// Every zone name the system knows: Qt's list and the files of the zone folder, which also hold the old
// names ("Asia/Calcutta") that Qt's Windows table still uses.
std::set<std::string> SystemZoneIds() {
  std::set<std::string> ids;
  for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
    ids.insert(id.toStdString());
  }
  std::error_code ec;
  std::filesystem::path dir(ZoneInfoDir());
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = it->path().lexically_relative(dir).string();
    if (it->is_directory(ec) && (rel == "posix" || rel == "right")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!rel.empty() && rel.find('.') == std::string::npos && !it->is_directory(ec)) {
      ids.insert(rel);
    }
  }
  return ids;
}

Catalogue BuildCatalogue() {
  Catalogue c;
  std::map<std::string, std::string> windowsToZone;  // Windows name -> a zone id that loads
  for (const std::string& id : SystemZoneIds()) {
    std::string w = QTimeZone::ianaIdToWindowsId(QByteArray::fromStdString(id)).toStdString();
    if (w.empty()) {
      continue;
    }
    std::string file = ResolvedZoneFile(id);
    if (!file.empty()) {
      c.fileToWindows.emplace(file, w);
    }
    windowsToZone.emplace(w, id);
  }
  for (auto& [w, anyZone] : windowsToZone) {
    std::string iana = QTimeZone::windowsIdToDefaultIanaId(QByteArray::fromStdString(w)).toStdString();
    if (iana.empty() || !QTimeZone(QByteArray::fromStdString(iana)).isValid()) {
      iana = anyZone;
    }
    if (!QTimeZone(QByteArray::fromStdString(iana)).isValid()) {
      continue;
    }
    c.rows.push_back(MakeRow(w, iana));
    c.windowsToIana[w] = iana;
  }
  std::sort(c.rows.begin(), c.rows.end(), [](const MachineTimeZone& a, const MachineTimeZone& b) {
    return RegNameCompare(a.keyName, b.keyName) < 0;
  });
  return c;
}

const Catalogue& GetCatalogue() {
  static const Catalogue catalogue = BuildCatalogue();
  return catalogue;
}

// The zone a Windows name's catalogue row is made from, found without building the catalogue: its
// default zone, when that loads and maps back to the name (the catalogue then holds the name and uses
// exactly that zone). Empty when only the whole catalogue can tell.
std::string DirectZoneOf(const std::string& windowsName) {
  if (windowsName.empty()) {
    return {};
  }
  const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(QByteArray::fromStdString(windowsName));
  if (iana.isEmpty() || !QTimeZone(iana).isValid() || QTimeZone::ianaIdToWindowsId(iana).toStdString() != windowsName) {
    return {};
  }
  return iana.toStdString();
}

// The Windows name of a zone id that has a row in the catalogue, else empty.
std::string WindowsNameOf(const std::string& id) {
  std::string w = QTimeZone::ianaIdToWindowsId(QByteArray::fromStdString(id)).toStdString();
  if (!DirectZoneOf(w).empty()) {
    return w;  // building the whole catalogue costs a noticeable part of the program's start
  }
  std::string file;
  if (w.empty()) {
    file = ResolvedZoneFile(id);
    if (file.empty()) {
      return {};  // no zone file, so no alias of a named zone
    }
    // An alias ("UTC" with TZ=UTC) is mostly a link to the file of the zone the table names.
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::canonical(ZoneInfoDir(), ec);
    const std::string own = ec ? std::string() : std::filesystem::path(file).lexically_relative(dir).string();
    if (!own.empty() && own.rfind("..", 0) != 0 && own != id) {
      const std::string ownName = QTimeZone::ianaIdToWindowsId(QByteArray::fromStdString(own)).toStdString();
      if (!DirectZoneOf(ownName).empty()) {
        return ownName;
      }
    }
  }
  const Catalogue& c = GetCatalogue();
  if (w.empty()) {
    auto it = c.fileToWindows.find(file);
    if (it != c.fileToWindows.end()) {
      w = it->second;
    }
  }
  if (w.empty()) {
    return {};
  }
  std::u16string key = QString::fromStdString(w).toStdU16String();
  for (const MachineTimeZone& row : c.rows) {
    if (row.keyName == key) {
      return w;
    }
  }
  return {};
}

}  // namespace

std::string GetCurrentTimeZoneId() {
  const ClearUpperStateOnReturn clear;
  std::string id = QTimeZone::systemTimeZoneId().toStdString();
  return id.empty() ? std::string("UTC") : id;
}

std::vector<MachineTimeZone> GetMachineTimeZones() {
  const ClearUpperStateOnReturn clear;
  std::vector<MachineTimeZone> rows = GetCatalogue().rows;
  std::string id = GetCurrentTimeZoneId();
  if (WindowsNameOf(id).empty()) {
    MachineTimeZone extra = MakeRow(id, id);
    auto at = std::lower_bound(rows.begin(), rows.end(), extra, [](const MachineTimeZone& a, const MachineTimeZone& b) {
      return RegNameCompare(a.keyName, b.keyName) < 0;
    });
    rows.insert(at, std::move(extra));
  }
  return rows;
}

std::u16string LocalizedTimeZoneDisplay(const std::u16string& standardName, const std::string& localeName) {
  const Catalogue& c = GetCatalogue();
  const std::string keyName = QString::fromStdU16String(standardName).toStdString();
  auto zone = c.windowsToIana.find(keyName);
  if (zone == c.windowsToIana.end()) {
    return std::u16string();
  }
  for (const MachineTimeZone& row : c.rows) {
    if (row.standardName == standardName) {
      // The offset as the machine list writes it, then the name in the language.
      const std::u16string offset = row.display.substr(0, row.display.find(u' '));
      return offset + u" " + ZoneName(keyName, zone->second, localeName, true);
    }
  }
  return std::u16string();
}

bool FindMachineTimeZoneTzi(const std::u16string& standardName, uint8_t* tzi) {
  const ClearUpperStateOnReturn clear;
  // Every row's standard name is its key name.
  const std::string direct = DirectZoneOf(QString::fromStdU16String(standardName).toStdString());
  if (!direct.empty()) {
    FillTzi(QTimeZone(QByteArray::fromStdString(direct)), tzi);
    return true;
  }
  for (const MachineTimeZone& row : GetMachineTimeZones()) {
    if (row.standardName == standardName) {
      std::memcpy(tzi, row.tzi, kTziSize);
      return true;
    }
  }
  return false;
}

bool GetZoneDaylightSpans(const std::u16string& standardName, std::vector<ZoneDaylightSpan>* spans) {
  const ClearUpperStateOnReturn clear;
  spans->clear();
  const std::string name = QString::fromStdU16String(standardName).toStdString();
  std::string iana = DirectZoneOf(name);
  if (iana.empty()) {
    const Catalogue& c = GetCatalogue();
    auto it = c.windowsToIana.find(name);
    if (it != c.windowsToIana.end()) {
      iana = it->second;
    } else if (name == GetCurrentTimeZoneId() && WindowsNameOf(name).empty()) {
      iana = name;  // the row the list adds for a current zone without a Windows name
    }
  }
  const QTimeZone zone(QByteArray::fromStdString(iana));
  if (iana.empty() || !zone.isValid()) {
    return false;
  }
  const QDateTime from(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
  const QDateTime to(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC);
  spans->push_back({0, zone.daylightTimeOffset(from)});
  for (const QTimeZone::OffsetData& change : zone.transitions(from, to)) {
    const int daylight = change.daylightTimeOffset;
    if (daylight != spans->back().daylightSeconds) {
      spans->push_back({change.atUtc.toSecsSinceEpoch(), daylight});
    }
  }
  return true;
}

bool CurrentTimeZoneHasDaylightRule() {
  uint8_t tzi[kTziSize];
  FillTzi(QTimeZone(QByteArray::fromStdString(GetCurrentTimeZoneId())), tzi);
  // The daylight bias, little-endian at offset 8; a zone without summer time leaves it 0.
  return (tzi[8] | tzi[9] | tzi[10] | tzi[11]) != 0;
}

std::u16string GetCurrentTimeZoneStandardName() {
  const ClearUpperStateOnReturn clear;
  std::string id = GetCurrentTimeZoneId();
  std::string w = WindowsNameOf(id);
  return QString::fromStdString(w.empty() ? id : w).toStdU16String();
}

}  // namespace btd
