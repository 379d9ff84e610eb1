// Brenko Trail Desk web map: the map's texts, SimplifiedChinese (string table 2052).
// Made by scripts/map_resources.py; do not edit.
var gvoStbl = {
 "language": "zh-CN",
 "track": "\u8f68\u8ff9",
 "dateTime": "\u65e5\u671f/\u65f6\u95f4",
 "startTime": "\u5f00\u59cb\u65f6\u95f4",
 "endTime": "\u7ed3\u675f\u65f6\u95f4",
 "duration": "\u6301\u7eed\u65f6\u95f4",
 "distance": "\u8ddd\u79bb",
 "latitude": "\u7eac\u5ea6",
 "longitude": "\u7ecf\u5ea6",
 "elevation": "\u6d77\u62d4",
 "speed": "\u901f\u5ea6",
 "heading": "\u822a\u5411",
 "cancel": "\u53d6\u6d88",
 "refresh": "\u5237\u65b0",
 "slideShow": "\u5e7b\u706f\u7247\u653e\u6620",
 "addPoi": "\u6dfb\u52a0\u5174\u8da3\u70b9",
 "edit": "\u7f16\u8f91",
 "saveAsTarget": "\u5b58\u4e3a\u76ee\u7684\u5730",
 "play": "\u64ad\u653e",
 "pause": "\u6682\u505c",
 "locate": "\u663e\u793a\u6211\u7684\u4f4d\u7f6e",
 "photo": "\u7167\u7247",
 "destination": "\u76ee\u7684\u5730"
};
