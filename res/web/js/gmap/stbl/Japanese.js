// Brenko Trail Desk web map: the map's texts, Japanese (string table 1041).
// Made by scripts/map_resources.py; do not edit.
var gvoStbl = {
 "language": "ja",
 "track": "\u30c8\u30e9\u30c3\u30af",
 "dateTime": "\u65e5\u4ed8/\u6642\u523b",
 "startTime": "\u958b\u59cb\u6642\u523b",
 "endTime": "\u7d42\u4e86\u6642\u523b",
 "duration": "\u6240\u8981\u6642\u9593",
 "distance": "\u8ddd\u96e2",
 "latitude": "\u7def\u5ea6",
 "longitude": "\u7d4c\u5ea6",
 "elevation": "\u6a19\u9ad8",
 "speed": "\u901f\u5ea6",
 "heading": "\u65b9\u4f4d",
 "cancel": "\u30ad\u30e3\u30f3\u30bb\u30eb",
 "refresh": "\u66f4\u65b0",
 "slideShow": "\u30b9\u30e9\u30a4\u30c9\u30b7\u30e7\u30fc",
 "addPoi": "POI\u3092\u8ffd\u52a0",
 "edit": "\u7de8\u96c6",
 "saveAsTarget": "\u76ee\u7684\u5730\u3068\u3057\u3066\u4fdd\u5b58",
 "play": "\u518d\u751f",
 "pause": "\u4e00\u6642\u505c\u6b62",
 "locate": "\u73fe\u5728\u5730\u3092\u8868\u793a",
 "photo": "\u5199\u771f",
 "destination": "\u76ee\u7684\u5730"
};
