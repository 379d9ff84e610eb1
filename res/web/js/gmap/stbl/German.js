// Brenko Trail Desk web map: the map's texts, German (string table 1031).
// Made by scripts/map_resources.py; do not edit.
var gvoStbl = {
 "language": "de",
 "track": "Track",
 "dateTime": "Datum/Uhrzeit",
 "startTime": "Startzeit",
 "endTime": "Endzeit",
 "duration": "Dauer",
 "distance": "Entfernung",
 "latitude": "Breitengrad",
 "longitude": "L\u00e4ngengrad",
 "elevation": "H\u00f6he",
 "speed": "Geschwindigkeit",
 "heading": "Kurs",
 "cancel": "Abbrechen",
 "refresh": "Aktualisieren",
 "slideShow": "Diashow",
 "addPoi": "POI hinzuf\u00fcgen",
 "edit": "Bearbeiten",
 "saveAsTarget": "Als Ziel speichern",
 "play": "Abspielen",
 "pause": "Pause",
 "locate": "Meine Position zeigen",
 "photo": "Foto",
 "destination": "Ziel"
};
