// Brenko Trail Desk web map: the map's texts, Italian (string table 1040).
// Made by scripts/map_resources.py; do not edit.
var gvoStbl = {
 "language": "it",
 "track": "Traccia",
 "dateTime": "Data/Ora",
 "startTime": "Ora di inizio",
 "endTime": "Ora di fine",
 "duration": "Durata",
 "distance": "Distanza",
 "latitude": "Latitudine",
 "longitude": "Longitudine",
 "elevation": "Altitudine",
 "speed": "Velocit\u00e0",
 "heading": "Direzione",
 "cancel": "Annulla",
 "refresh": "Aggiorna",
 "slideShow": "Presentazione",
 "addPoi": "Aggiungi POI",
 "edit": "Modifica",
 "saveAsTarget": "Salva come destinazione",
 "play": "Riproduci",
 "pause": "Pausa",
 "locate": "Mostra la mia posizione",
 "photo": "Foto",
 "destination": "Destinazione"
};
