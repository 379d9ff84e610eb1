#!/usr/bin/env python3
"""Draws the program's own pictures and writes the web map's string tables.

Writes, below res/ of the source tree:
  web/js/imgctrl/images/*.png  map markers (32 x 32), the minimap point (16 x 16), the tool-bar
                               buttons (24 x 24) and the blocked-map notice (32 x 32)
  web/slider/play.png, pause.png  the slide-show buttons (16 x 16)
  brenko_logo.png              the logo of the map page (160 x 48)
  icon/*.png                   the system icon pool (32 x 32, the size of the map's markers)
  web/js/gmap/stbl/*.js        the map's texts in its twelve languages

The pictures are drawn here with four-times supersampling and written as RGBA PNG through zlib, so
the script needs nothing but python3. Words the map shares with the program's string tables
(res/strings/<LANGID>.txt) are taken from them; the map's own words are in MAP_WORDS below.

Run from the source folder: python3 scripts/map_resources.py
"""
import json
import math
import os
import struct
import sys
import zlib

# The program's palette (as the artwork of the windows uses it).
TEAL = (40, 88, 86, 255)
CLAY = (202, 128, 78, 255)
SAGE = (112, 161, 149, 255)
HILL = (160, 197, 187, 255)
HILL_FAR = (196, 219, 212, 255)
SKY = (223, 236, 235, 255)
WHITE = (255, 255, 255, 255)
SHADOW = (20, 44, 43, 90)

SS = 4  # samples per pixel along each axis


class Canvas:
    def __init__(self, width, height):
        self.w = width
        self.h = height
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]  # premultiplied RGBA 0..1

    def fill(self, inside, color, box=None):
        """Lays color over every pixel by the share of its samples for which inside(x, y) holds."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0 = max(0, int(math.floor(x0)) - 1)
        y0 = max(0, int(math.floor(y0)) - 1)
        x1 = min(self.w, int(math.ceil(x1)) + 1)
        y1 = min(self.h, int(math.ceil(y1)) + 1)
        a = color[3] / 255.0
        r, g, b = (c / 255.0 for c in color[:3])
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(SS):
                    y = py + (sy + 0.5) / SS
                    for sx in range(SS):
                        if inside(px + (sx + 0.5) / SS, y):
                            hits += 1
                if hits == 0:
                    continue
                k = a * hits / (SS * SS)
                p = self.px[py * self.w + px]
                p[0] = r * k + p[0] * (1 - k)
                p[1] = g * k + p[1] * (1 - k)
                p[2] = b * k + p[2] * (1 - k)
                p[3] = k + p[3] * (1 - k)

    def circle(self, cx, cy, r, color):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color, (cx - r, cy - r, cx + r, cy + r))

    def ring(self, cx, cy, r_out, r_in, color, start=None, stop=None):
        """A ring; with start and stop (degrees, clockwise from east) only that arc of it."""

        def inside(x, y):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if d > r_out * r_out or d < r_in * r_in:
                return False
            if start is None:
                return True
            ang = math.degrees(math.atan2(y - cy, x - cx)) % 360
            return (ang - start) % 360 <= (stop - start) % 360

        self.fill(inside, color, (cx - r_out, cy - r_out, cx + r_out, cy + r_out))

    def poly(self, pts, color):
        def inside(x, y):
            c = False
            n = len(pts)
            for i in range(n):
                xa, ya = pts[i]
                xb, yb = pts[(i + 1) % n]
                if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                    c = not c
            return c

        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self.fill(inside, color, (min(xs), min(ys), max(xs), max(ys)))

    def rect(self, x0, y0, x1, y1, color):
        self.poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], color)

    def line(self, pts, width, color):
        """A polyline with round ends and joins."""
        half = width / 2.0
        segs = list(zip(pts, pts[1:]))

        def inside(x, y):
            for (xa, ya), (xb, yb) in segs:
                dx, dy = xb - xa, yb - ya
                ll = dx * dx + dy * dy
                t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / ll))
                if (x - xa - t * dx) ** 2 + (y - ya - t * dy) ** 2 <= half * half:
                    return True
            return False

        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self.fill(inside, color, (min(xs) - half, min(ys) - half, max(xs) + half, max(ys) + half))

    def png(self):
        rows = bytearray()
        for y in range(self.h):
            rows.append(0)
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if a <= 0:
                    rows += b"\0\0\0\0"
                    continue
                rows += bytes(min(255, int(round(c / a * 255))) for c in (r, g, b))
                rows.append(min(255, int(round(a * 255))))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + \
            chunk(b"IEND", b"")


# ---- markers: a pin whose tip (16, 31) is the point, a white disc at (16, 12) holding the sign


def pin(c, body=TEAL):
    c.circle(16.6, 12.8, 11, SHADOW)
    c.poly([(7.2, 16.5), (26, 16.5), (16.6, 31.6)], SHADOW)
    c.circle(16, 12, 10.5, body)
    c.poly([(7.0, 15.5), (25.0, 15.5), (16, 31.2)], body)
    c.circle(16, 12, 7.4, WHITE)


def sign_camera(c):
    c.rect(13, 7.4, 17.2, 9.4, TEAL)
    c.rect(10, 8.8, 22, 16.2, TEAL)
    c.circle(16, 12.5, 2.9, WHITE)
    c.circle(16, 12.5, 1.7, CLAY)


def sign_media(c):
    c.poly([(13.2, 7.6), (13.2, 16.4), (20.6, 12)], CLAY)


def sign_destination(c):
    c.line([(12.5, 6.5), (12.5, 17.5)], 1.6, TEAL)
    c.poly([(13.2, 6.5), (20.8, 8.9), (13.2, 11.4)], CLAY)


def sign_push_to_log(c):
    c.line([(16, 6.2), (16, 12.5)], 2.4, TEAL)
    c.poly([(11.8, 11.6), (20.2, 11.6), (16, 16.2)], TEAL)
    c.line([(11.5, 17.4), (20.5, 17.4)], 1.6, CLAY)


def sign_user_create(c):
    c.circle(16, 9.4, 2.7, TEAL)
    c.circle(16, 16.6, 4.4, TEAL)
    c.rect(10.5, 17.6, 21.5, 20, WHITE)


def sign_scenic(c):
    c.poly([(10.4, 15.6), (14.5, 8.4), (18.6, 15.6)], SAGE)
    c.poly([(14.2, 15.6), (18.2, 10.2), (21.8, 15.6)], TEAL)
    c.circle(19.6, 7.6, 1.5, CLAY)


def sign_zoo(c):
    c.circle(16, 14.6, 2.9, CLAY)
    for x, y in ((12.2, 11.2), (14.6, 8.4), (17.4, 8.4), (19.8, 11.2)):
        c.circle(x, y, 1.35, CLAY)


def sign_place(c):
    c.circle(16, 12, 3.2, CLAY)


def marker(sign, body=TEAL):
    def draw():
        c = Canvas(32, 32)
        pin(c, body)
        sign(c)
        return c

    return draw


# ---- the other map pictures


def locate():
    # An arrow that points at the ring's centre, (24, 25): the point the map places it on.
    c = Canvas(32, 32)
    c.ring(24, 25, 6.6, 4.2, WHITE)
    c.ring(24, 25, 5.8, 4.8, CLAY)
    c.line([(24, 17), (24, 21.5)], 1.4, TEAL)
    c.line([(24, 28.5), (24, 31.5)], 1.4, TEAL)
    c.line([(16.5, 25), (20.5, 25)], 1.4, TEAL)
    c.line([(27.5, 25), (31.5, 25)], 1.4, TEAL)
    c.circle(24, 25, 1.5, TEAL)
    c.line([(4, 4), (17, 17)], 4.4, WHITE)
    c.line([(4, 4), (16, 16)], 2.6, TEAL)
    c.poly([(20.5, 20.5), (11.5, 17.6), (17.6, 11.5)], TEAL)
    return c


def line_flag():
    # The foot of the pole, (12, 28), is the point.
    c = Canvas(32, 32)
    c.line([(12, 3.5), (12, 28)], 3.6, WHITE)
    c.line([(12, 3.5), (12, 28)], 2, TEAL)
    c.poly([(13, 3.6), (28, 8.6), (13, 14.2)], CLAY)
    c.circle(12, 28, 2.6, TEAL)
    return c


def line_start():
    c = Canvas(16, 16)
    c.circle(8, 8, 7.2, WHITE)
    c.circle(8, 8, 5.8, SAGE)
    c.circle(8, 8, 2.2, WHITE)
    return c


def line_end():
    # A chequered flag; the foot of the pole, (10, 28), is the point.
    c = Canvas(32, 32)
    c.line([(10, 3.5), (10, 28)], 3.6, WHITE)
    c.line([(10, 3.5), (10, 28)], 2, TEAL)
    c.rect(10.8, 3.2, 27.6, 15.2, TEAL)
    cell = 2.8
    for row in range(4):
        for col in range(6):
            if (row + col) % 2 == 0:
                x = 11 + col * cell
                y = 3.4 + row * cell
                c.rect(x, y, x + cell, y + cell, WHITE)
    c.circle(10, 28, 2.6, TEAL)
    return c


def arrow_location():
    c = Canvas(32, 32)
    outline = [(16, 1.5), (27.5, 29.5), (16, 22.8), (4.5, 29.5)]
    c.poly(outline, TEAL)
    c.poly([(16, 5.6), (24.6, 26.4), (16, 21.0), (7.4, 26.4)], CLAY)
    return c


def blocked():
    c = Canvas(32, 32)
    c.circle(16, 16, 14.5, WHITE)
    c.ring(16, 16, 13.5, 10.2, CLAY)
    c.line([(8.6, 23.4), (23.4, 8.6)], 3.3, CLAY)
    return c


# Tool-bar buttons: 24 x 24 on a light rounded square.


def button_base(c):
    c.fill(lambda x, y: rounded(x, y, 1, 1, 23, 23, 4.5), TEAL, (1, 1, 23, 23))
    c.fill(lambda x, y: rounded(x, y, 2, 2, 22, 22, 3.6), SKY, (2, 2, 22, 22))


def rounded(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return x0 <= x <= x1 and y0 <= y <= y1 and (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def add_poi():
    c = Canvas(24, 24)
    button_base(c)
    c.circle(10, 9, 5, TEAL)
    c.poly([(5.6, 11.2), (14.4, 11.2), (10, 20)], TEAL)
    c.circle(10, 9, 2, WHITE)
    c.circle(17, 16.5, 4.6, WHITE)
    c.line([(17, 13.6), (17, 19.4)], 1.9, CLAY)
    c.line([(14.1, 16.5), (19.9, 16.5)], 1.9, CLAY)
    return c


def refresh():
    c = Canvas(24, 24)
    button_base(c)
    c.ring(12, 12, 7, 4.6, TEAL, start=20, stop=300)
    # The arrow head at the arc's open end.
    c.poly([(14.4, 2.9), (20.4, 7.4), (13.6, 10.0)], TEAL)
    return c


def select():
    c = Canvas(24, 24)
    button_base(c)
    arrow = [(7, 4), (7, 18.5), (10.6, 15.2), (13.2, 20.6), (15.6, 19.5), (13.1, 14.2), (17.8, 14.2)]
    c.poly(arrow, TEAL)
    c.poly([(8.2, 6.8), (8.2, 15.8), (10.9, 13.3), (13.6, 18.9), (14.1, 18.7), (11.4, 13.1), (15.0, 13.1)], WHITE)
    return c


def show():
    c = Canvas(24, 24)
    button_base(c)
    # An eye: the lens where two large circles overlap.
    c.fill(lambda x, y: (x - 12) ** 2 + (y - 20.5) ** 2 <= 13.2 ** 2 and (x - 12) ** 2 + (y - 3.5) ** 2 <= 13.2 ** 2,
           TEAL, (3, 7, 21, 17))
    c.fill(lambda x, y: (x - 12) ** 2 + (y - 19.6) ** 2 <= 11.4 ** 2 and (x - 12) ** 2 + (y - 4.4) ** 2 <= 11.4 ** 2,
           WHITE, (4, 8, 20, 16))
    c.circle(12, 12, 3.4, CLAY)
    c.circle(12, 12, 1.4, TEAL)
    return c


def inout():
    c = Canvas(24, 24)
    button_base(c)
    c.line([(5.5, 9), (15, 9)], 2, TEAL)
    c.poly([(14, 5.6), (19.2, 9), (14, 12.4)], TEAL)
    c.line([(9, 15.5), (18.5, 15.5)], 2, CLAY)
    c.poly([(10, 12.1), (4.8, 15.5), (10, 18.9)], CLAY)
    return c


def play():
    c = Canvas(16, 16)
    c.circle(8, 8, 7.6, TEAL)
    c.poly([(6, 4.2), (6, 11.8), (12, 8)], WHITE)
    return c


def pause():
    c = Canvas(16, 16)
    c.circle(8, 8, 7.6, TEAL)
    c.rect(5, 4.5, 7.1, 11.5, WHITE)
    c.rect(8.9, 4.5, 11, 11.5, WHITE)
    return c


def route():
    c = Canvas(32, 32)
    trail = [(5.5, 26), (10, 19.5), (17.5, 21.5), (21, 13), (26.5, 6.5)]
    c.line(trail, 4.6, WHITE)
    c.line(trail, 2.8, CLAY)
    c.circle(5.5, 26, 3.9, WHITE)
    c.circle(5.5, 26, 2.8, SAGE)
    c.circle(26.5, 6.5, 3.9, WHITE)
    c.circle(26.5, 6.5, 2.8, TEAL)
    return c


# 5 x 7 letters of the logo's name.
GLYPHS = {
    "B": ["1111.", "1...1", "1...1", "1111.", "1...1", "1...1", "1111."],
    "R": ["1111.", "1...1", "1...1", "1111.", "1.1..", "1..1.", "1...1"],
    "E": ["11111", "1....", "1....", "1111.", "1....", "1....", "11111"],
    "N": ["1...1", "11..1", "1.1.1", "1..11", "1...1", "1...1", "1...1"],
    "K": ["1...1", "1..1.", "1.1..", "11...", "1.1..", "1..1.", "1...1"],
    "O": [".111.", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."],
}


def logo():
    w, h = 160, 48
    c = Canvas(w, h)
    c.fill(lambda x, y: rounded(x, y, 0.5, 0.5, w - 0.5, h - 0.5, 8), TEAL, (0, 0, w, h))
    c.fill(lambda x, y: rounded(x, y, 2, 2, w - 2, h - 2, 6.5), SKY, (0, 0, w, h))

    def hill(base, amp, phase, color):
        def inside(x, y):
            t = x / w
            top = h * (base - amp * (math.sin(t * 6.1 + phase) * 0.6 + math.sin(t * 13.7 + phase) * 0.4))
            return y >= top and rounded(x, y, 2, 2, w - 2, h - 2, 6.5)

        c.fill(inside, color, (0, 0, w, h))

    hill(0.62, 0.08, 0.3, HILL_FAR)
    hill(0.74, 0.07, 1.9, HILL)
    hill(0.86, 0.05, 3.1, SAGE)
    trail = [(8, 41), (22, 35), (30, 27), (42, 25), (50, 15), (58, 9)]
    c.line(trail, 3.4, WHITE)
    c.line(trail, 2, CLAY)
    c.circle(8, 41, 3, TEAL)
    c.circle(58, 9, 3, CLAY)
    # The name: each letter one shape of 2.2-pixel font squares.
    x = 68
    unit = 2.2
    for letter in "BRENKO":
        rows = GLYPHS[letter]

        def inside(px, py, x0=x, rows=rows):
            col = int((px - x0) // unit)
            row = int((py - 13) // unit)
            return 0 <= row < 7 and 0 <= col < 5 and rows[row][col] == "1"

        c.fill(inside, TEAL, (x, 13, x + 5 * unit, 13 + 7 * unit))
        x += 5 * unit + 2.6
    return c


MAP_PICTURES = {
    "web/js/imgctrl/images/add_poi.png": add_poi,
    "web/js/imgctrl/images/arrow_location.png": arrow_location,
    "web/js/imgctrl/images/camera.png": marker(sign_camera),
    "web/js/imgctrl/images/destination.png": marker(sign_destination, CLAY),
    "web/js/imgctrl/images/inout.png": inout,
    "web/js/imgctrl/images/line_end.png": line_end,
    "web/js/imgctrl/images/line_flag.png": line_flag,
    "web/js/imgctrl/images/line_start.png": line_start,
    "web/js/imgctrl/images/locate.png": locate,
    "web/js/imgctrl/images/media.png": marker(sign_media),
    "web/js/imgctrl/images/push_to_log.png": marker(sign_push_to_log),
    "web/js/imgctrl/images/refresh.png": refresh,
    "web/js/imgctrl/images/select.png": select,
    "web/js/imgctrl/images/show.png": show,
    "web/js/imgctrl/images/user_create.png": marker(sign_user_create),
    "web/js/imgctrl/images/scenic_area1.png": marker(sign_scenic, SAGE),
    "web/js/imgctrl/images/zoo2.png": marker(sign_zoo, SAGE),
    "web/js/imgctrl/images/blocked.png": blocked,
    "web/slider/play.png": play,
    "web/slider/pause.png": pause,
    "brenko_logo.png": logo,
}

# The system icon pool: every icon the type definitions, styles and the photo manager name.
POOL_ICONS = {
    "icon/Place Mark.png": marker(sign_place),
    "icon/DefaultRouteIcon.png": route,
    "icon/camera.png": marker(sign_camera),
    "icon/media.png": marker(sign_media),
    "icon/push_to_log.png": marker(sign_push_to_log),
}

# ---- the map's string tables

# Script file, LANGID of its string table and language code of the page.
LANGUAGES = [
    ("EN.js", 1033, "en"),
    ("SimplifiedChinese.js", 2052, "zh-CN"),
    ("TraditionalChinese.js", 1028, "zh-TW"),
    ("Dutch.js", 1043, "nl"),
    ("French.js", 1036, "fr"),
    ("German.js", 1031, "de"),
    ("Italian.js", 1040, "it"),
    ("Japanese.js", 1041, "ja"),
    ("Portuguese.js", 1046, "pt-BR"),
    ("Russian.js", 1049, "ru"),
    ("Spanish.js", 3082, "es"),
    ("Korean.js", 1042, "ko"),
]

# Words of the point descriptions that the program's string tables hold: key and text id.
SHARED_WORDS = [
    ("track", 346),
    ("dateTime", 105),
    ("startTime", 235),
    ("endTime", 236),
    ("duration", 249),
    ("distance", 383),
    ("latitude", 64),
    ("longitude", 65),
    ("elevation", 215),
    ("speed", 360),
    ("heading", 429),
    ("cancel", 61196),
]

MAP_KEYS = ["refresh", "slideShow", "addPoi", "edit", "saveAsTarget", "play", "pause", "locate", "photo",
            "destination"]

# The map's own words: control titles, and the words of a photo's and a destination's description.
MAP_WORDS = {
    "en": ["Refresh", "Slide show", "Add POI", "Edit", "Save as destination", "Play", "Pause", "Show my position",
           "Photo", "Destination"],
    "zh-CN": ["刷新", "幻灯片放映", "添加兴趣点", "编辑", "存为目的地", "播放", "暂停", "显示我的位置", "照片", "目的地"],
    "zh-TW": ["重新整理", "投影片播放", "新增興趣點", "編輯", "存為目的地", "播放", "暫停", "顯示我的位置", "照片", "目的地"],
    "nl": ["Vernieuwen", "Diavoorstelling", "POI toevoegen", "Bewerken", "Opslaan als bestemming", "Afspelen", "Pauze",
           "Mijn positie tonen", "Foto", "Bestemming"],
    "fr": ["Actualiser", "Diaporama", "Ajouter un POI", "Modifier", "Enregistrer comme destination", "Lecture", "Pause",
           "Afficher ma position", "Photo", "Destination"],
    "de": ["Aktualisieren", "Diashow", "POI hinzufügen", "Bearbeiten", "Als Ziel speichern", "Abspielen", "Pause",
           "Meine Position zeigen", "Foto", "Ziel"],
    "it": ["Aggiorna", "Presentazione", "Aggiungi POI", "Modifica", "Salva come destinazione", "Riproduci", "Pausa",
           "Mostra la mia posizione", "Foto", "Destinazione"],
    "ja": ["更新", "スライドショー", "POIを追加", "編集", "目的地として保存", "再生", "一時停止", "現在地を表示", "写真", "目的地"],
    "pt-BR": ["Atualizar", "Apresentação de slides", "Adicionar POI", "Editar", "Salvar como destino", "Reproduzir",
              "Pausar", "Mostrar minha posição", "Foto", "Destino"],
    "ru": ["Обновить", "Слайд-шоу", "Добавить POI", "Изменить", "Сохранить как пункт назначения", "Воспроизвести",
           "Пауза", "Показать моё местоположение", "Фото", "Пункт назначения"],
    "es": ["Actualizar", "Presentación", "Añadir POI", "Editar", "Guardar como destino", "Reproducir", "Pausa",
           "Mostrar mi posición", "Foto", "Destino"],
    "ko": ["새로 고침", "슬라이드 쇼", "POI 추가", "편집", "목적지로 저장", "재생", "일시 정지", "내 위치 표시", "사진", "목적지"],
}


def read_string_table(path):
    texts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#") or "\t" not in line:
                continue
            ident, text = line.split("\t", 1)
            text = text.replace("\\s", " ").replace("\\n", "\n").replace("\\t", "\t").replace("\\\\", "\\")
            texts[int(ident)] = text
    return texts


def string_table_script(res, file_name, lang_id, code):
    texts = read_string_table(os.path.join(res, "strings", "%d.txt" % lang_id))
    english = read_string_table(os.path.join(res, "strings", "1033.txt"))
    words = {"language": code}
    for key, ident in SHARED_WORDS:
        words[key] = texts.get(ident) or english[ident]
    for key, text in zip(MAP_KEYS, MAP_WORDS[code]):
        words[key] = text
    # ASCII with \u escapes: the script reads the same whatever character set the page declares.
    body = json.dumps(words, ensure_ascii=True, indent=1, sort_keys=False)
    return ("// Brenko Trail Desk web map: the map's texts, %s (string table %d).\n"
            "// Made by scripts/map_resources.py; do not edit.\n"
            "var gvoStbl = %s;\n" % (file_name[:-3], lang_id, body))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    res = os.path.join(root, "res")
    for name, draw in list(MAP_PICTURES.items()) + list(POOL_ICONS.items()):
        path = os.path.join(res, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(draw().png())
    stbl = os.path.join(res, "web", "js", "gmap", "stbl")
    os.makedirs(stbl, exist_ok=True)
    for file_name, lang_id, code in LANGUAGES:
        with open(os.path.join(stbl, file_name), "w", encoding="ascii", newline="\n") as f:
            f.write(string_table_script(res, file_name, lang_id, code))
    return 0


if __name__ == "__main__":
    sys.exit(main())
