// Brenko Trail Desk web map: the map's texts, Portuguese (string table 1046).
// Made by scripts/map_resources.py; do not edit.
var gvoStbl = {
 "language": "pt-BR",
 "track": "Trilha",
 "dateTime": "Data/Hora",
 "startTime": "Hora de in\u00edcio",
 "endTime": "Hora de t\u00e9rmino",
 "duration": "Dura\u00e7\u00e3o",
 "distance": "Dist\u00e2ncia",
 "latitude": "Latitude",
 "longitude": "Longitude",
 "elevation": "Altitude",
 "speed": "Velocidade",
 "heading": "Rumo",
 "cancel": "Cancelar",
 "refresh": "Atualizar",
 "slideShow": "Apresenta\u00e7\u00e3o de slides",
 "addPoi": "Adicionar POI",
 "edit": "Editar",
 "saveAsTarget": "Salvar como destino",
 "play": "Reproduzir",
 "pause": "Pausar",
 "locate": "Mostrar minha posi\u00e7\u00e3o",
 "photo": "Foto",
 "destination": "Destino"
};
