// Brenko Trail Desk web map: the map's texts, Dutch (string table 1043).
// Made by scripts/map_resources.py; do not edit.
var gvoStbl = {
 "language": "nl",
 "track": "Track",
 "dateTime": "Datum/tijd",
 "startTime": "Begintijd",
 "endTime": "Eindtijd",
 "duration": "Duur",
 "distance": "Afstand",
 "latitude": "Breedtegraad",
 "longitude": "Lengtegraad",
 "elevation": "Hoogte",
 "speed": "Snelheid",
 "heading": "Koers",
 "cancel": "Annuleren",
 "refresh": "Vernieuwen",
 "slideShow": "Diavoorstelling",
 "addPoi": "POI toevoegen",
 "edit": "Bewerken",
 "saveAsTarget": "Opslaan als bestemming",
 "play": "Afspelen",
 "pause": "Pauze",
 "locate": "Mijn positie tonen",
 "photo": "Foto",
 "destination": "Bestemming"
};
