// Brenko Trail Desk web map: the map's texts, TraditionalChinese (string table 1028).
// Made by scripts/map_resources.py; do not edit.
var gvoStbl = {
 "language": "zh-TW",
 "track": "\u8ecc\u8de1",
 "dateTime": "\u65e5\u671f/\u6642\u9593",
 "startTime": "\u958b\u59cb\u6642\u9593",
 "endTime": "\u7d50\u675f\u6642\u9593",
 "duration": "\u6b77\u6642",
 "distance": "\u8ddd\u96e2",
 "latitude": "\u7def\u5ea6",
 "longitude": "\u7d93\u5ea6",
 "elevation": "\u6d77\u62d4",
 "speed": "\u901f\u5ea6",
 "heading": "\u822a\u5411",
 "cancel": "\u53d6\u6d88",
 "refresh": "\u91cd\u65b0\u6574\u7406",
 "slideShow": "\u6295\u5f71\u7247\u64ad\u653e",
 "addPoi": "\u65b0\u589e\u8208\u8da3\u9ede",
 "edit": "\u7de8\u8f2f",
 "saveAsTarget": "\u5b58\u70ba\u76ee\u7684\u5730",
 "play": "\u64ad\u653e",
 "pause": "\u66ab\u505c",
 "locate": "\u986f\u793a\u6211\u7684\u4f4d\u7f6e",
 "photo": "\u7167\u7247",
 "destination": "\u76ee\u7684\u5730"
};
