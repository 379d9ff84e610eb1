/*
 * Checks the texts and numbers that UnitSettings and GeoCoord produce. InBothLocales runs a set of
 * checks twice, and both runs expect a decimal point whatever the locale uses. The unit tests set
 * a unit field, then call a Format method that fills a value and a unit name; the Append methods
 * must add that same value text to a row. The coordinate tests go both ways, from degrees through
 * a format string to text and from text to degrees and a kind, with impossible input ending as an
 * invalid coordinate.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "base/GeoCoord.h"
#include "base/UnitSettings.h"

namespace btd {
namespace {

// Runs a check once as the process stands and once more under a comma-decimal locale.
template <class Check>
void InBothLocales(Check check) {
  check();
  // setlocale returns a pointer to storage that a later call may overwrite, so the name is copied
  // before the locale changes.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    return;  // the locale is not installed; the suite's second run covers it
  }
  SCOPED_TRACE("de_DE.UTF-8");
  // A fatal assertion inside check returns only from check, so the old locale is still restored
  // below.
  check();
  std::setlocale(LC_ALL, saved.c_str());
}

// Widens char by char without decoding, so it suits ASCII texts such as the expected values here.
std::u16string U(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// Speeds and distances are rounded, while heights are cut toward zero: 5.9 gives 5 and -12.7 gives
// -12. Padding leaves room for three whole digits in a speed and four in a height. Unit 2 pairs
// knots and nautical miles with heights in feet.
TEST(UnitSettingsTest, SpeedDistanceAndHeightTexts) {
  InBothLocales([] {
    struct Speed {
      int unit;
      double kmh;
      int decimals;
      bool pad;
      const char* value;
      const char* name;
    } speeds[] = {
        {0, 5, 1, true, "  5.0", "km/h"},   {1, 100, 1, false, "62.2", "mph"},    {2, 100, 2, false, "54.00", "knot"},
        {0, 55.55, 0, true, " 56", "km/h"}, {0, 123.4, 1, true, "123.4", "km/h"}, {1, 10, 3, false, "6.215", "mph"},
        {0, 12.25, 0, false, "12", "km/h"},
    };
    for (const Speed& s : speeds) {
      UnitSettings units;
      units.distanceUnit = s.unit;
      WideString value, name;
      units.FormatSpeed(s.kmh, value, name, s.decimals, s.pad);
      EXPECT_EQ(value.str(), U(s.value)) << s.kmh;
      EXPECT_EQ(name.str(), U(s.name));
      // The row starts with some text to show that the Append methods add to it and do not replace
      // it.
      std::string row = "x,";
      EXPECT_TRUE(units.AppendSpeedText(row, s.kmh, s.decimals, s.pad));
      EXPECT_EQ(row, std::string("x,") + s.value);
    }

    // The precise flag gives three decimals for kilometres and miles but has no effect on nautical
    // miles, where 1 km still reads 0.5. The value 1.25 is exact in binary, a true tie, and goes
    // to the even digit, 1.2.
    struct Distance {
      int unit;
      double km;
      bool precise;
      const char* value;
      const char* name;
    } distances[] = {
        {0, 1.23456, true, "1.235", "km"}, {0, 1.25, false, "1.2", "km"}, {1, 1, true, "0.622", "mi"},
        {1, 1, false, "0.6", "mi"},        {2, 1, true, "0.5", "NM"},     {2, 100, false, "54.0", "NM"},
    };
    for (const Distance& d : distances) {
      UnitSettings units;
      units.distanceUnit = d.unit;
      WideString value, name;
      units.FormatDistance(d.km, value, name, d.precise);
      EXPECT_EQ(value.str(), U(d.value)) << d.km;
      EXPECT_EQ(name.str(), U(d.name));
    }

    struct Height {
      int unit;
      double metres;
      bool pad;
      const char* value;
      const char* name;
    } heights[] = {
        {0, 5.9, true, "   5", "m"},
        {1, 100, true, " 328", "ft"},
        {0, 99.9, true, "  99", "m"},
        {0, 1500, true, "1500", "m"},
        {2, 10, false, "32", "ft"},
        {0, -12.7, false, "-12", "m"},
        {0, 999.5, true, " 999", "m"},
        // A broken record's height: held at int's ends, never an undefined cast.
        {0, 1e12, false, "2147483647", "m"},
        {1, -1e12, false, "-2147483648", "ft"},
        {0, std::nan(""), false, "0", "m"},
    };
    for (const Height& h : heights) {
      UnitSettings units;
      units.distanceUnit = h.unit;
      WideString value, name;
      units.FormatHeight(h.metres, value, name, h.pad);
      EXPECT_EQ(value.str(), U(h.value)) << h.metres;
      EXPECT_EQ(name.str(), U(h.name));
      std::string row = "x,";
      EXPECT_TRUE(units.AppendHeightText(row, h.metres, h.pad));
      EXPECT_EQ(row, std::string("x,") + h.value);
    }
  });
}

// With an unknown unit the Format methods do not touch their outputs, so a caller keeps whatever
// was there before. The Append methods return false and leave the row unchanged.
TEST(UnitSettingsTest, UnknownUnitsLeaveTheTextsAlone) {
  UnitSettings units;
  units.distanceUnit = 5;
  WideString value(u"keep"), name(u"this");
  units.FormatSpeed(10, value, name, 1, false);
  units.FormatDistance(10, value, name, true);
  units.FormatHeight(10, value, name, true);
  EXPECT_EQ(value, WideString(u"keep"));
  EXPECT_EQ(name, WideString(u"this"));
  std::string row = "x";
  EXPECT_FALSE(units.AppendSpeedText(row, 10, 1, false));
  EXPECT_FALSE(units.AppendHeightText(row, 10, true));
  EXPECT_EQ(row, "x");
  EXPECT_EQ(units.SpeedInUnit(10), 0);
  EXPECT_EQ(std::u16string(units.DistanceUnitName()), u"Dist");
}

TEST(UnitSettingsTest, PaceWeightLengthAndConversions) {
  InBothLocales([] {
    // One object serves the whole sequence, so a unit set once holds for later lines: the vertical
    // speed comes out in feet because miles were chosen for the pace.
    UnitSettings units;
    WideString value, name;
    units.FormatPace(5 * kTicksPerMinute + 30 * kTicksPerSecondPace, value, name);
    EXPECT_EQ(value, WideString(u"05:30"));
    EXPECT_EQ(name, WideString(u"m:s/km"));
    units.distanceUnit = kDistanceMiles;
    units.FormatPace(5 * kTicksPerMinute, value, name);  // 5 min/km = 8:02.7 min/mi
    EXPECT_EQ(value, WideString(u"08:02"));
    EXPECT_EQ(name, WideString(u"m:s/mi"));
    // A mile is longer than a kilometre, so the time per unit is divided by 0.621504 and grows;
    // the fraction of a tick is cut off.
    EXPECT_EQ(units.PaceInUnit(6000000000), static_cast<int64_t>(6000000000 / 0.621504));
    units.FormatVerticalSpeed(10, value, name);
    EXPECT_EQ(value, WideString(u"32.8"));
    EXPECT_EQ(name, WideString(u"ft/min"));

    units.weightUnit = kWeightLbs;
    units.FormatWeight(10, value, name);
    EXPECT_EQ(value, WideString(u"22.0"));
    EXPECT_EQ(name, WideString(u"lbs"));
    units.weightUnit = kWeightKg;
    units.FormatWeight(10.26, value, name);
    EXPECT_EQ(value, WideString(u"10.3"));

    WideString length;
    units.FormatLength(183.7, length);
    EXPECT_EQ(length, WideString(u"183 cm"));
    units.lengthUnit = kLengthFeetInches;
    units.FormatLength(183, length);
    // 183 / 2.54 = 72.05 inches, which is 6 feet and 0.05 inch, shown as 0.0. For 190 it is 74.80
    // inches, so 6 feet and 2.8.
    EXPECT_EQ(length, WideString(u"6 ft 0.0 in"));
    units.FormatLength(190, length);
    EXPECT_EQ(length, WideString(u"6 ft 2.8 in"));
  });
  int feet = 0;
  double inches = 0;
  CmToFeetInches(190, &feet, &inches);
  EXPECT_EQ(feet, 6);
  EXPECT_NEAR(inches, 190 / 2.54 - 72, 1e-12);
  // The result is in inches, not centimetres: 190 gives about 74.80.
  EXPECT_NEAR(RoundCmThroughInches(190), 190 / 2.54, 1e-12);
  EXPECT_DOUBLE_EQ(FeetInchesToCm(6, 0), 182.88);
  EXPECT_DOUBLE_EQ(MilesToKm(0.621504), 1.0);
  EXPECT_DOUBLE_EQ(FeetToMetres(3.2808399), 1.0);
  EXPECT_DOUBLE_EQ(LbsToKg(KgToLbs(3)), 3.0);
  EXPECT_DOUBLE_EQ(FeetToKm(1000), 0.3048);
  EXPECT_EQ(&GetUnitSettings(), &GetUnitSettings());
}

TEST(GeoCoordTest, FormatLanguage) {
  InBothLocales([] {
    struct Case {
      double degrees;
      int kind;
      const char* format;
      const char* text;
    } cases[] = {
        {23.25, kGeoCoordLatitude, "", "N23 15.000001"},
        {-121.5, kGeoCoordLongitude, "", "W121 30.000001"},
        {23.5, kGeoCoordLatitude, "%H%D %.3m", "N23 30.000"},
        {10.5, kGeoCoordUnset, "%C", "10"},
        {10.5, kGeoCoordUnset, "%c", "10.500000"},
        {10.5, kGeoCoordUnset, "%.2d", "10.50"},
        {-10.5, kGeoCoordUnset, "%C|%.1c|%.1d", "-10|-10.5|10.5"},
        {23.258333, kGeoCoordLatitude, "%D %2M %2S%H", "23 15 30N"},
        {24.9999999, kGeoCoordLatitude, "%D %M %S", "25 0 0"},
        {5.5, kGeoCoordLatitude, "%03D%h %05.2m", "005N 30.00"},
        {-0.25, kGeoCoordLatitude, "%h%-4D|%+.1s", "S0   |+0.0"},
        {0, kGeoCoordLatitude, "%H", "N"},
        {0, kGeoCoordLongitude, "%H", "E"},
        {0, kGeoCoordUnset, "%H", "E"},
        {-1, kGeoCoordUnset, "%H", "W"},
        {12, kGeoCoordLatitude, "no conversions", "no conversions"},
        {12, kGeoCoordLatitude, "100%% %D", "100% 12"},
        {12, kGeoCoordLatitude, "%D ends with %", "12 ends with %"},
        {12, kGeoCoordLatitude, "%D then %x", "12 then %x"},
        {180.0, kGeoCoordLongitude, "%D", "180"},
        {-180.0, kGeoCoordLongitude, "%H%D", "W180"},
        {180.0000001, kGeoCoordLongitude, "%D", ""},
        // No number is no value, whatever the conversion.
        {std::nan(""), kGeoCoordLatitude, "%D %M %S", ""},
        {std::nan(""), kGeoCoordUnset, "%C|%c", ""},
        {HUGE_VAL, kGeoCoordLongitude, "%D", ""},
        {-HUGE_VAL, kGeoCoordLongitude, "%H%C", ""},
    };
    for (const Case& c : cases) {
      GeoCoord g = GeoCoord::GeoCoordFromValue(c.degrees, c.kind, c.format);
      EXPECT_EQ(g.GetText(), c.text) << c.degrees << " '" << c.format << "'";
    }
  });
  GeoCoord out = GeoCoord::GeoCoordFromValue(180.0000001, kGeoCoordLongitude, "%D");
  EXPECT_TRUE(out.IsInvalid());
  // An out-of-range value is not kept: the degrees read 0.0, so only IsInvalid tells this from a
  // real zero.
  EXPECT_EQ(out.GetDegrees(), 0.0);
}

// Rounding happens at the finest unit shown; the coarser parts follow the rounded value.
TEST(GeoCoordTest, RoundedPartsCarryIntoTheCoarserOnes) {
  // 59.96 seconds at one decimal round to 60.0, so the minute and then the degree move up and 9 59
  // becomes 10 0 0.0; 59.94 stays at 59.9. The whole-number %M does not round up at a half: 59.5
  // minutes print as 59.
  InBothLocales([] {
    struct Case {
      double degrees;
      const char* format;
      const char* text;
    } cases[] = {
        {9.99999999, "%D %M %S", "10 0 0"},
        {9.99999999, "%D %.2m", "10 0.00"},
        {9.99999999, "%D %M %.1s", "10 0 0.0"},
        {9 + 59 / 60.0 + 59.96 / 3600, "%D %M %.1s", "10 0 0.0"},
        {9 + 59 / 60.0 + 59.94 / 3600, "%D %M %.1s", "9 59 59.9"},
        {9 + 59.996 / 60, "%D %.2m", "10 0.00"},
        {9 + 59.994 / 60, "%D %.2m", "9 59.99"},
        {9 + 59.5 / 60, "%D %M", "9 59"},
    };
    for (const Case& c : cases) {
      GeoCoord g = GeoCoord::GeoCoordFromValue(c.degrees, kGeoCoordLongitude, c.format);
      EXPECT_EQ(g.GetText(), c.text) << c.degrees << " '" << c.format << "'";
      // A 60 in the output would mean that a rounded part had not been carried over.
      EXPECT_EQ(g.GetText().find("60"), std::string::npos) << g.GetText();
    }
  });
}

// Flags, width and precision within a limit are understood; other printf syntax is copied as it
// stands. In %hhd the %h is already a complete conversion, so it prints N and the remaining hd is
// plain text.
TEST(GeoCoordTest, SpecifiersOutsideTheLanguageAreCopiedNotFormatted) {
  struct Case {
    const char* format;
    const char* text;
  } cases[] = {
      {"%lD", "%lD"},       {"%*D", "%*D"},   {"%nD", "%nD"},     {"%hhd", "Nhd"},          {"%999D", "%999D"},
      {"%.200m", "%.200m"}, {"%1$D", "%1$D"}, {"[%'D]", "[%'D]"}, {"%5D|%qS", "   12|%qS"},
  };
  for (const Case& c : cases) {
    GeoCoord g = GeoCoord::GeoCoordFromValue(12.0, kGeoCoordLatitude, c.format);
    EXPECT_EQ(g.GetText(), c.text) << c.format;
  }
  EXPECT_EQ(GeoCoord::GeoCoordFromValue(12.0, kGeoCoordLatitude, "%126D").GetText(), std::string(124, ' ') + "12");
  // A piece never grows past 126 characters.
  GeoCoord wide = GeoCoord::GeoCoordFromValue(12.0, kGeoCoordLatitude, "%.126d");
  // Twelve with 126 decimals would take 2 + 1 + 126 = 129 characters, so the last three zeros are
  // cut.
  EXPECT_EQ(wide.GetText().size(), 126u);
}

// A hemisphere letter may lead or trail and sets the kind, and a minus sign applies to the whole
// value: -23 15 is -(23 + 15 / 60). Minutes of 75 or degrees of 181 make the result invalid with 0
// degrees. A second decimal point ends the number, so 1.2.3 4 reads as 1.2 degrees and 4 minutes.
TEST(GeoCoordTest, ParsingText) {
  InBothLocales([] {
    struct Case {
      const char* text;
      const char* format;
      int kind;  // given
      double degrees;
      int kindAfter;
    } cases[] = {
        {"N 23 15 30", "", kGeoCoordUnset, 23.258333333333333, kGeoCoordLatitude},
        {"-23 15", "", kGeoCoordLongitude, -23.25, kGeoCoordLongitude},
        {"23 75", "", kGeoCoordLatitude, 0.0, kGeoCoordInvalid},
        {"121.5W", "", kGeoCoordUnset, -121.5, kGeoCoordLongitude},
        {"S12 30.5", "", kGeoCoordUnset, -(12 + 30.5 / 60), kGeoCoordLatitude},
        {"  -  7", "", kGeoCoordUnset, -7.0, kGeoCoordUnset},
        {"181", "", kGeoCoordUnset, 0.0, kGeoCoordInvalid},
        {"1.2.3 4", "", kGeoCoordUnset, 1.2 + 4 / 60.0, kGeoCoordUnset},
        {"", "", kGeoCoordLatitude, 0.0, kGeoCoordInvalid},
        {"N2315.50", "HDDMM.mm", kGeoCoordUnset, 23 + 15.5 / 60, kGeoCoordLatitude},
        {"W121x0.5", "HDDDMM.m", kGeoCoordUnset, -(121 + 0.5 / 60), kGeoCoordLongitude},
        {"E0083045", "HDDDMMSS", kGeoCoordUnset, 8 + 30 / 60.0 + 45 / 3600.0, kGeoCoordLongitude},
        {"2399", "DDMM", kGeoCoordLatitude, 0.0, kGeoCoordInvalid},
    };
    for (const Case& c : cases) {
      // A format assigns characters by column. HDDMM.mm splits N2315.50 into N, 23 and 15.50, and
      // in W121x0.5 the x falls in the minutes column and is skipped, leaving 0.5.
      GeoCoord g = GeoCoord::GeoCoordFromTextFormat(c.text, c.format, c.kind);
      EXPECT_NEAR(g.GetDegrees(), c.degrees, 1e-9) << c.text;
      EXPECT_EQ(g.GetKind(), c.kindAfter) << c.text;
    }
  });
  GeoCoord parts = GeoCoord::GeoCoordFromParts("N", "23", "15", "30");
  EXPECT_EQ(parts.GetText(), "N23 15 30");
  EXPECT_NEAR(parts.GetDegrees(), 23.258333333, 1e-8);
  EXPECT_TRUE(parts.IsLatitude());
  GeoCoord dms = GeoCoord::GeoCoordFromDms('W', 121, 30, 0, "%H%D %M");
  EXPECT_EQ(dms.GetText(), "W121 30");
  EXPECT_TRUE(dms.IsLongitude());
  GeoCoord set;
  set.SetText("E 10 30");
  EXPECT_DOUBLE_EQ(set.GetValue(), 10.5);
  // SetDegrees rebuilds the text from the number, so the negative value turns the earlier E into
  // W.
  set.SetDegrees(-10.5);
  EXPECT_EQ(set.GetText(), "W10 30.000001");
  set.Reset();
  EXPECT_EQ(set.GetKind(), kGeoCoordUnset);
  EXPECT_TRUE(set.GetText().empty());
}

}  // namespace
}  // namespace btd
