// Brenko Trail Desk web map: the map's texts, Spanish (string table 3082).
// Made by scripts/map_resources.py; do not edit.
var gvoStbl = {
 "language": "es",
 "track": "Ruta",
 "dateTime": "Fecha/Hora",
 "startTime": "Hora de inicio",
 "endTime": "Hora de fin",
 "duration": "Duraci\u00f3n",
 "distance": "Distancia",
 "latitude": "Latitud",
 "longitude": "Longitud",
 "elevation": "Altitud",
 "speed": "Velocidad",
 "heading": "Rumbo",
 "cancel": "Cancelar",
 "refresh": "Actualizar",
 "slideShow": "Presentaci\u00f3n",
 "addPoi": "A\u00f1adir POI",
 "edit": "Editar",
 "saveAsTarget": "Guardar como destino",
 "play": "Reproducir",
 "pause": "Pausa",
 "locate": "Mostrar mi posici\u00f3n",
 "photo": "Foto",
 "destination": "Destino"
};
