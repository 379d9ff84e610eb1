#pragma once
// Display units: converts the system's metric values and formats them with their unit names.
#include <cstdint>
#include <string>

#include "base/WideString.h"

namespace btd {

enum DistanceUnitKind { kDistanceMetric = 0, kDistanceMiles = 1, kDistanceNautical = 2 };
enum WeightUnitKind { kWeightKg = 0, kWeightLbs = 1 };
enum LengthUnitKind { kLengthCm = 0, kLengthFeetInches = 1 };

constexpr double kKmToMiles = 0.621504;
constexpr double kKmToNauticalMiles = 0.5399568;
constexpr double kMetresToFeet = 3.2808399;
constexpr double kKgToLbs = 2.20462262185;
constexpr double kCmPerInch = 2.54;
constexpr double kFeetToKm = 3.048e-4;
constexpr int64_t kTicksPerMinute = 600000000;
constexpr int64_t kTicksPerSecondPace = 10000000;

class UnitSettings {
 public:
  int distanceUnit = kDistanceMetric;
  int weightUnit = kWeightKg;
  int lengthUnit = kLengthCm;

  // Value text to value, unit name to unit. pad: below 10 two leading spaces, below 100 one.
  void FormatSpeed(double kmh, WideString& value, WideString& unit, int decimals, bool pad) const;
  void FormatDistance(double km, WideString& value, WideString& unit, bool precise) const;
  // pad: up to 9 three leading spaces, below 100 two, below 1000 one.
  void FormatHeight(double metres, WideString& value, WideString& unit, bool pad) const;
  // The value texts of FormatSpeed and FormatHeight appended to out, for writers that build their rows
  // as narrow text; false, and nothing appended, for an unknown unit.
  bool AppendSpeedText(std::string& out, double kmh, int decimals, bool pad) const;
  bool AppendHeightText(std::string& out, double metres, bool pad) const;
  void FormatVerticalSpeed(double metresPerMinute, WideString& value, WideString& unit) const;
  // Pace as a signed count of 100-ns ticks per km.
  void FormatPace(int64_t ticksPerKm, WideString& value, WideString& unit) const;
  void FormatWeight(double kg, WideString& value, WideString& unit) const;
  void FormatLength(double cm, WideString& text) const;

  double SpeedInUnit(double kmh) const;
  double DistanceInUnit(double km) const;
  const char16_t* DistanceUnitName() const;
  double HeightInUnit(double metres) const;
  double VerticalSpeedInUnit(double metresPerMinute) const;
  int64_t PaceInUnit(int64_t ticksPerKm) const;
  double WeightInUnit(double kg) const;
};

// The shared instance.
UnitSettings& GetUnitSettings();

double MilesToKm(double miles);
double FeetToMetres(double feet);
double KgToLbs(double kg);
double LbsToKg(double lbs);
double FeetInchesToCm(int feet, double inches);
void CmToFeetInches(double cm, int* feet, double* inches);
double RoundCmThroughInches(double cm);
double FeetToKm(double feet);

}  // namespace btd
