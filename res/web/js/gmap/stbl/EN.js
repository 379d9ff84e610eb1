// Brenko Trail Desk web map: the map's texts, EN (string table 1033).
// Made by scripts/map_resources.py; do not edit.
var gvoStbl = {
 "language": "en",
 "track": "Track",
 "dateTime": "Date/Time",
 "startTime": "Start Time",
 "endTime": "End Time",
 "duration": "Duration",
 "distance": "Distance",
 "latitude": "Latitude",
 "longitude": "Longitude",
 "elevation": "Elevation",
 "speed": "Speed",
 "heading": "Heading",
 "cancel": "Cancel",
 "refresh": "Refresh",
 "slideShow": "Slide show",
 "addPoi": "Add POI",
 "edit": "Edit",
 "saveAsTarget": "Save as destination",
 "play": "Play",
 "pause": "Pause",
 "locate": "Show my position",
 "photo": "Photo",
 "destination": "Destination"
};
