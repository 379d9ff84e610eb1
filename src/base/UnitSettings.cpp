#include "base/UnitSettings.h"

#include <algorithm>

#include "base/Format.h"

namespace btd {

namespace {

constexpr int kMaxDecimals = 17;

}  // namespace

void UnitSettings::FormatSpeed(double kmh, WideString& value, WideString& unit, int decimals, bool pad) const {
  std::string text;
  if (!AppendSpeedText(text, kmh, decimals, pad)) {
    return;
  }
  unit = distanceUnit == kDistanceMiles ? u"mph" : distanceUnit == kDistanceNautical ? u"knot" : u"km/h";
  value = WideString(std::u16string(text.begin(), text.end()));
}

bool UnitSettings::AppendSpeedText(std::string& out, double kmh, int decimals, bool pad) const {
  double v = kmh;
  switch (distanceUnit) {
    case kDistanceMetric:
      break;
    case kDistanceMiles:
      v = kmh * kKmToMiles;
      break;
    case kDistanceNautical:
      v = kmh * kKmToNauticalMiles;
      break;
    default:
      return false;
  }
  if (pad && v < 10) {
    out += "  ";
  } else if (pad && v < 100) {
    out += ' ';
  }
  AppendFixed(out, v, std::clamp(decimals, 0, kMaxDecimals));
  return true;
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
  std::string text;
  if (!AppendHeightText(text, metres, pad)) {
    return;
  }
  unit = distanceUnit == kDistanceMetric ? u"m" : u"ft";
  value = WideString(std::u16string(text.begin(), text.end()));
}

bool UnitSettings::AppendHeightText(std::string& out, double metres, bool pad) const {
  double v = metres;
  switch (distanceUnit) {
    case kDistanceMetric:
      break;
    case kDistanceMiles:
    case kDistanceNautical:
      v = metres * kMetresToFeet;
      break;
    default:
      return false;
  }
  // Whole units, cut toward zero; a value out of int's range (a broken record) is held at its ends.
  int n = 0;
  if (v >= 2147483647.0) {
    n = 2147483647;
  } else if (v <= -2147483648.0) {
    n = -2147483647 - 1;
  } else if (v == v) {
    n = static_cast<int>(v);
  }
  if (pad) {
    if (n <= 9) {
      out += "   ";
    } else if (n < 100) {
      out += "  ";
    } else if (n < 1000) {
      out += ' ';
    }
  }
  AppendInt(out, n);
  return true;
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
