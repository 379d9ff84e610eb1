#include "base/UnitSettings.h"

#include <algorithm>

#include "base/Format.h"

namespace btd {

namespace {

constexpr int kMaxDecimals = 17;

// "%.<decimals>f", without building the format first.
WideString Fixed(double v, int decimals) {
  std::string text;
  AppendFixed(text, v, std::clamp(decimals, 0, kMaxDecimals));
  return WideString(std::u16string(text.begin(), text.end()));
}

}  // namespace

void UnitSettings::FormatSpeed(double kmh, WideString& value, WideString& unit, int decimals, bool pad) const {
  double v = kmh;
  switch (distanceUnit) {
    case kDistanceMetric:
      unit = u"km/h";
      break;
    case kDistanceMiles:
      v = kmh * kKmToMiles;
      unit = u"mph";
      break;
    case kDistanceNautical:
      v = kmh * kKmToNauticalMiles;
      unit = u"knot";
      break;
    default:
      return;
  }
  WideString text = Fixed(v, decimals);
  if (pad && v < 10) {
    value = WideString(u"  " + text.str());
  } else if (pad && v < 100) {
    value = WideString(u" " + text.str());
  } else {
    value = text;
  }
}

void UnitSettings::FormatDistance(double km, WideString& value, WideString& unit, bool precise) const {
  const char16_t* fmt = precise ? u"%.3f" : u"%.1f";
  switch (distanceUnit) {
    case kDistanceMetric:
      value = WideString(FormatWide(fmt, km));
      unit = u"km";
      break;
    case kDistanceMiles:
      value = WideString(FormatWide(fmt, km * kKmToMiles));
      unit = u"mi";
      break;
    case kDistanceNautical:
      value = WideString(FormatWide(u"%.1f", km * kKmToNauticalMiles));
      unit = u"NM";
      break;
    default:
      break;
  }
}

void UnitSettings::FormatHeight(double metres, WideString& value, WideString& unit, bool pad) const {
  int n = 0;
  switch (distanceUnit) {
    case kDistanceMetric:
      n = static_cast<int>(metres);
      unit = u"m";
      break;
    case kDistanceMiles:
    case kDistanceNautical:
      n = static_cast<int>(metres * kMetresToFeet);
      unit = u"ft";
      break;
    default:
      return;
  }
  std::u16string text = FormatWide(u"%d", n);
  if (pad) {
    if (n <= 9) {
      text = u"   " + text;
    } else if (n < 100) {
      text = u"  " + text;
    } else if (n < 1000) {
      text = u" " + text;
    }
  }
  value = WideString(text);
}

void UnitSettings::FormatVerticalSpeed(double metresPerMinute, WideString& value, WideString& unit) const {
  if (distanceUnit == kDistanceMiles || distanceUnit == kDistanceNautical) {
    value = WideString(FormatWide(u"%.1f", metresPerMinute * kMetresToFeet));
    unit = u"ft/min";
  } else {
    value = WideString(FormatWide(u"%.1f", metresPerMinute));
    unit = u"m/min";
  }
}

void UnitSettings::FormatPace(int64_t ticksPerKm, WideString& value, WideString& unit) const {
  double v = static_cast<double>(ticksPerKm);
  switch (distanceUnit) {
    case kDistanceMiles:
      v /= kKmToMiles;
      unit = u"m:s/mi";
      break;
    case kDistanceNautical:
      v /= kKmToNauticalMiles;
      unit = u"m:s/knot";
      break;
    default:
      unit = u"m:s/km";
      break;
  }
  int minutes = static_cast<int>(v / static_cast<double>(kTicksPerMinute));
  int seconds = static_cast<int>((v - static_cast<double>(minutes) * static_cast<double>(kTicksPerMinute)) /
                                 static_cast<double>(kTicksPerSecondPace));
  value = WideString(FormatWide(u"%.2d:%.2d", minutes, seconds));
}

void UnitSettings::FormatWeight(double kg, WideString& value, WideString& unit) const {
  if (weightUnit == kWeightLbs) {
    value = WideString(FormatWide(u"%.1f", kg * kKgToLbs));
    unit = u"lbs";
  } else {
    value = WideString(FormatWide(u"%.1f", kg));
    unit = u"kg";
  }
}

void UnitSettings::FormatLength(double cm, WideString& text) const {
  if (lengthUnit == kLengthFeetInches) {
    int feet = 0;
    double inches = 0;
    CmToFeetInches(cm, &feet, &inches);
    text = WideString(FormatWide(u"%d ft %.1f in", feet, inches));
  } else {
    text = WideString(FormatWide(u"%d cm", static_cast<int>(cm)));
  }
}

double UnitSettings::SpeedInUnit(double kmh) const {
  switch (distanceUnit) {
    case kDistanceMetric:
      return kmh;
    case kDistanceMiles:
      return kmh * kKmToMiles;
    case kDistanceNautical:
      return kmh * kKmToNauticalMiles;
    default:
      return 0;
  }
}

double UnitSettings::DistanceInUnit(double km) const {
  if (distanceUnit == kDistanceMiles) {
    return km * kKmToMiles;
  }
  if (distanceUnit == kDistanceNautical) {
    return km * kKmToNauticalMiles;
  }
  return km;
}

const char16_t* UnitSettings::DistanceUnitName() const {
  switch (distanceUnit) {
    case kDistanceMetric:
      return u"km";
    case kDistanceMiles:
      return u"mi";
    case kDistanceNautical:
      return u"NM";
    default:
      return u"Dist";
  }
}

double UnitSettings::HeightInUnit(double metres) const {
  return (distanceUnit == kDistanceMiles || distanceUnit == kDistanceNautical) ? metres * kMetresToFeet : metres;
}

double UnitSettings::VerticalSpeedInUnit(double metresPerMinute) const { return HeightInUnit(metresPerMinute); }

int64_t UnitSettings::PaceInUnit(int64_t ticksPerKm) const {
  double v = static_cast<double>(ticksPerKm);
  if (distanceUnit == kDistanceMiles) {
    v /= kKmToMiles;
  } else if (distanceUnit == kDistanceNautical) {
    v /= kKmToNauticalMiles;
  }
  return static_cast<int64_t>(v);
}

double UnitSettings::WeightInUnit(double kg) const { return weightUnit == kWeightLbs ? kg * kKgToLbs : kg; }

UnitSettings& GetUnitSettings() {
  static UnitSettings settings;
  return settings;
}

double MilesToKm(double miles) { return miles / kKmToMiles; }
double FeetToMetres(double feet) { return feet / kMetresToFeet; }
double KgToLbs(double kg) { return kg * kKgToLbs; }
double LbsToKg(double lbs) { return lbs / kKgToLbs; }
double FeetInchesToCm(int feet, double inches) { return (feet * 12 + inches) * kCmPerInch; }

void CmToFeetInches(double cm, int* feet, double* inches) {
  double in = cm / kCmPerInch;
  int ft = static_cast<int>(in) / 12;
  in -= ft * 12;
  if (feet) {
    *feet = ft;
  }
  if (inches) {
    *inches = in;
  }
}

double RoundCmThroughInches(double cm) {
  int feet = 0;
  double inches = 0;
  CmToFeetInches(cm, &feet, &inches);
  return feet * 12 + inches;
}

double FeetToKm(double feet) { return feet * kFeetToKm; }

}  // namespace btd
