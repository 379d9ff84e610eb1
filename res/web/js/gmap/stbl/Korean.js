// Brenko Trail Desk web map: the map's texts, Korean (string table 1042).
// Made by scripts/map_resources.py; do not edit.
var gvoStbl = {
 "language": "ko",
 "track": "\ud2b8\ub799",
 "dateTime": "\ub0a0\uc9dc/\uc2dc\uac04",
 "startTime": "\uc2dc\uc791 \uc2dc\uac04",
 "endTime": "\uc885\ub8cc \uc2dc\uac04",
 "duration": "\uc18c\uc694 \uc2dc\uac04",
 "distance": "\uac70\ub9ac",
 "latitude": "\uc704\ub3c4",
 "longitude": "\uacbd\ub3c4",
 "elevation": "\uace0\ub3c4",
 "speed": "\uc18d\ub3c4",
 "heading": "\ubc29\ud5a5",
 "cancel": "\ucde8\uc18c",
 "refresh": "\uc0c8\ub85c \uace0\uce68",
 "slideShow": "\uc2ac\ub77c\uc774\ub4dc \uc1fc",
 "addPoi": "POI \ucd94\uac00",
 "edit": "\ud3b8\uc9d1",
 "saveAsTarget": "\ubaa9\uc801\uc9c0\ub85c \uc800\uc7a5",
 "play": "\uc7ac\uc0dd",
 "pause": "\uc77c\uc2dc \uc815\uc9c0",
 "locate": "\ub0b4 \uc704\uce58 \ud45c\uc2dc",
 "photo": "\uc0ac\uc9c4",
 "destination": "\ubaa9\uc801\uc9c0"
};
