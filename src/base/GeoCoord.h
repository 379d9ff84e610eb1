#pragma once
// One latitude or longitude with its text, formatted through a small printf-like language and parsed
// back from text.
//
// Format language: text is copied; '%' starts a conversion that ends at the first of "HDMSChdmsc%":
//   %H %h  hemisphere letter (N/S for a latitude, E/W otherwise)
//   %D %C %M %S  whole degrees, signed whole degrees, whole minutes, rounded seconds (as printf "d")
//   %d %c %m %s  degrees, signed degrees, minutes, seconds with fractions (as printf "f")
//   %%     a percent sign
// Between '%' and the letter only flags "-+ #0", a width and a precision (each at most 126) are taken;
// a conversion with anything else is copied as it stands. A '%' with no such letter after it is copied
// with the rest of the format. The empty format is "%H%D %m".
#include <string>

namespace btd {

enum GeoCoordKind { kGeoCoordUnset = 0, kGeoCoordLongitude = 1, kGeoCoordLatitude = 2, kGeoCoordInvalid = 3 };

class GeoCoord {
 public:
  GeoCoord() = default;
  static GeoCoord GeoCoordOfKind(int kind);
  static GeoCoord GeoCoordFromValue(double degrees, int kind, const std::string& format);
  static GeoCoord GeoCoordFromText(const std::string& text, int kind);
  static GeoCoord GeoCoordFromTextFormat(const std::string& text, const std::string& format, int kind);
  static GeoCoord GeoCoordFromParts(const std::string& part1, const std::string& part2, const std::string& part3,
                                    const std::string& part4);
  static GeoCoord GeoCoordFromDms(char hemisphere, int degrees, int minutes, int seconds, const std::string& format);
  static GeoCoord GeoCoordCopy(const GeoCoord& other) { return other; }

  void Reset();
  double GetDegrees() const { return degrees; }
  double GetValue() const { return degrees; }
  int GetKind() const { return kind; }
  std::string GetText() const { return text; }
  void SetDegrees(double value);
  void SetText(const std::string& value);
  void SetTextFormat(const std::string& value, const std::string& format, int newKind);
  void SetValueFormat(double value, const std::string& format, int newKind);
  bool IsLongitude() const { return kind == kGeoCoordLongitude; }
  bool IsLatitude() const { return kind == kGeoCoordLatitude; }
  bool IsInvalid() const { return kind == kGeoCoordInvalid; }

  // FormatText with the format, then a copy of the text.
  std::string Format(const std::string& format);
  void FormatText(const std::string& format);
  // Reads degrees (and, from a hemisphere letter, the kind) from the text; with a format, character by
  // character as the format says.
  void ParseText(const std::string& format);

  char HemisphereLetter() const;
  int WholeDegrees() const;
  double MinutesPart() const;
  int WholeMinutes() const;
  double SecondsPart() const;
  int RoundedSeconds() const;
  // Makes the coordinate invalid when value is outside min..max; returns IsInvalid().
  bool CheckRange(double value, double min, double max);
  // Sets the kind for a hemisphere letter and returns its sign (+1 for any other character).
  int ApplyHemisphere(char letter);
  static void AddDigit(double& value, char digit);
  // The decimal number at or after position in the text (0 when none); position moves past it.
  double ReadNumber(size_t& position) const;

  int kind = kGeoCoordUnset;
  std::string text;
  double degrees = 0.0;

 private:
  void MakeInvalid();
};

}  // namespace btd
