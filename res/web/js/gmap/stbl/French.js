// Brenko Trail Desk web map: the map's texts, French (string table 1036).
// Made by scripts/map_resources.py; do not edit.
var gvoStbl = {
 "language": "fr",
 "track": "Trace",
 "dateTime": "Date/Heure",
 "startTime": "Heure de d\u00e9but",
 "endTime": "Heure de fin",
 "duration": "Dur\u00e9e",
 "distance": "Distance",
 "latitude": "Latitude",
 "longitude": "Longitude",
 "elevation": "Altitude",
 "speed": "Vitesse",
 "heading": "Cap",
 "cancel": "Annuler",
 "refresh": "Actualiser",
 "slideShow": "Diaporama",
 "addPoi": "Ajouter un POI",
 "edit": "Modifier",
 "saveAsTarget": "Enregistrer comme destination",
 "play": "Lecture",
 "pause": "Pause",
 "locate": "Afficher ma position",
 "photo": "Photo",
 "destination": "Destination"
};
