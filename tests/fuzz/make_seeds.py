#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into corpus/<name>/: small well-formed inputs of each
format (from ../shared/testdata and the test fixtures where they exist, else built here), so that the
fuzzer starts from inputs that reach deep into each reader. Run from anywhere; it overwrites only the
files it names."""
import os
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
TESTDATA = os.path.normpath(os.path.join(ROOT, "..", "shared", "testdata"))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(folder, name), mode) as f:
        f.write(data)


def copy(target, name, path):
    if os.path.exists(path):
        with open(path, "rb") as f:
            put(target, name, f.read())


def mtk_sector(mask, records):
    """One 64 KiB dump sector: header, marker, the records, erased (0xFF) tail."""
    s = bytearray(b"\xff" * 0x10000)
    s[0:2] = struct.pack("<H", len(records))
    s[2:6] = struct.pack("<I", mask)
    s[6:8] = struct.pack("<H", 0x0106)
    s[8:20] = struct.pack("<III", 50, 1000, 0)
    s[508:512] = struct.pack("<I", 0xBBBBBBBB)
    pos = 512
    for r in records:
        x = 0
        for b in r:
            x ^= b
        rec = bytes(r) + b"*" + bytes([x])
        s[pos:pos + len(rec)] = rec
        pos += len(rec)
    return bytes(s)


def mtk_point(utc, lat, lon, height=500.0, wide=True):
    """A point of mask 0x1F (UTC, VALID, LAT, LON, HEIGHT); wide=False writes the 4-byte positions
    and 3-byte height of the low-precision logger family (mask bit 31)."""
    if wide:
        return struct.pack("<IHddf", utc, 2, lat, lon, height)
    return struct.pack("<IHff", utc, 2, lat, lon) + struct.pack("<i", int(height))[0:3]


def msd_record(utc, lat_ddmm, lon_ddmm, reason=b"T", fix_mode=3, fix_code=3):
    r = bytearray(64)
    r[0] = fix_code
    r[1] = reason[0]
    r[2:4] = struct.pack("<H", 250)
    r[4:12] = struct.pack("<d", lat_ddmm)
    r[12:20] = struct.pack("<d", lon_ddmm)
    r[20:24] = struct.pack("<I", utc)
    r[24:36] = struct.pack("<fff", 35.5, 420.0, 90.0)
    r[36:42] = struct.pack("<hhh", 12, -40, 256)
    r[44:52] = struct.pack("<ff", 1.2, 1.8)
    r[54] = fix_mode
    return bytes(r)


def nmea(body):
    x = 0
    for ch in body.encode():
        x ^= ch
    return "$%s*%02X\r\n" % (body, x)


def utf16(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


def units(*texts):
    """UTF-16LE code units, each text ended by U+0000; surrogate halves may stand alone."""
    return b"".join(t.encode("utf-16-le", "surrogatepass") + b"\0\0" for t in texts)


def xml_writer_seeds():
    """Texts for the GPX and KML writers: plain ones, markup, and characters XML 1.0 forbids."""
    put("xml_writers", "plain.bin", units("Summit", "a note", "type", "Morning walk", "Place Mark", "desc",
                                          "route", "point", "brenko-trail-desk.org", "http://earth.google.com/kml/2.0"))
    put("xml_writers", "markup.bin", units("Tom & Jerry", "<b>\"q\"</b>", "]]>", "a]]>b]]>", "&amp;", "'x'",
                                           "</gpx>", "<![CDATA[", "<!--", "http://x/?a=1&b=2"))
    put("xml_writers", "forbidden.bin", units("a\x01b", "\x1f\x0b\x0c", "x\ufffey\uffffz", "lone \ud800 high",
                                              "lone \udc00 low", "]]\x01>", "pair \ud83d\ude00", "\ud800",
                                              "tab\tlf\ncr\r", "\x7f\x85\ufffd"))


def raw_log_map_seeds():
    """A change code (cut, grow, flip a byte, rewrite, remove, FIFO, /dev/zero), its argument, then a
    dump: the dump_places sectors."""
    changes = [("unchanged", 0, 0), ("cut", 1, 900), ("grown", 2, 7), ("flipped", 3, 0x5A000220),
               ("rewritten", 4, 37), ("removed", 5, 0), ("fifo", 6, 0), ("zero", 7, 0)]
    for dump in ("built_sector", "real_sector"):
        path = os.path.join(HERE, "corpus", "dump_places", dump + ".bin")
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        for name, code, arg in changes:
            if dump == "real_sector" and name != "flipped":
                continue
            prefix = "real_" if dump == "real_sector" else ""
            put("raw_log_map", prefix + name + ".bin", bytes([code]) + struct.pack("<I", arg) + data)


def store_records_seeds():
    """Steps: 0 lon lat (new POI), 1 k (delete one), 2 n (new track of n points), 3 k (delete one),
    4 (reopen)."""
    put("store_records", "pois_and_reopen.bin", bytes([0, 10, 20, 0, 30, 40, 0, 50, 60, 1, 1, 4, 0, 70, 80, 4]))
    put("store_records", "tracks_across_chunks.bin",
        bytes([2, 200, 2, 255, 2, 255, 2, 100, 3, 1, 2, 150, 4, 2, 255, 3, 0, 4]))
    many = [b for i in range(60) for b in (0, i, i)] + [1, 3, 1, 7, 4]
    many += [b for i in range(20) for b in (0, i, 255 - i)] + [4]
    put("store_records", "many_pois.bin", bytes(many))


def wrapped_damaged_flash(t0):
    """A whole flash of four sectors whose log has wrapped: the newest records in sector 0, the write
    sector 1 holding only the start of its header, sector 2 of the older lap with a damaged marker,
    sector 3 the rest of the older lap."""
    day = 86400

    def sector(start):
        return mtk_sector(0x1F, [mtk_point(start + i, 47.0 + i / 1e4, 8.0) for i in range(20)])

    write = bytearray(b"\xff" * 0x10000)
    write[2:6] = struct.pack("<I", 0x1F)
    damaged = bytearray(sector(t0))
    damaged[509] = 0xBA
    return sector(t0 + 2 * day) + bytes(write) + bytes(damaged) + sector(t0 + day)


def damaged_first_sector_flash(t0):
    """A flash of four sectors whose sector 0 has a damaged marker, an erased write sector 2 and the
    older lap in sector 3: the seam is the erased sector, not the damaged one."""
    day = 86400

    def sector(start):
        return mtk_sector(0x1F, [mtk_point(start + i, 47.0 + i / 1e4, 8.0) for i in range(20)])

    damaged = bytearray(sector(t0 + day))
    damaged[509] = 0xBA
    return bytes(damaged) + sector(t0 + 2 * day) + b"\xff" * 0x10000 + sector(t0)


def never_wrapped_gaps_flash(t0):
    """A log that never wrapped: sector 1 holds records behind a format mask of 0, sector 2 a damaged
    marker, sector 3 goes on, sector 4 is erased and sector 5 holds records behind it."""
    day = 86400

    def sector(start):
        return mtk_sector(0x1F, [mtk_point(start + i, 47.0 + i / 1e4, 8.0) for i in range(20)])

    masked = bytearray(sector(t0 + day))
    masked[2:6] = struct.pack("<I", 0)
    damaged = bytearray(sector(t0 + 2 * day))
    damaged[510] = 0x00
    return (sector(t0) + bytes(masked) + bytes(damaged) + sector(t0 + 3 * day) + b"\xff" * 0x10000 +
            sector(t0 + 5 * day))


def main():
    t0 = 1262304000  # 2010-01-01
    # Serial dumps: the real sector, a built one, and one of the low-precision family.
    for target in ("mtk_dump", "mtk_chunk"):
        copy(target, "real_sector.bin", os.path.join(TESTDATA, "mtk", "mtk_logger.bin"))
        put(target, "built_sector.bin",
            mtk_sector(0x1F, [mtk_point(t0 + i, 47.0 + i / 1e4, 8.0 + i / 1e4) for i in range(20)]))
        put(target, "low_precision.bin",
            mtk_sector(0x8000001F, [mtk_point(t0 + i, 47.0, 8.0, wide=False) for i in range(20)]))
        put(target, "header_only.bin", mtk_sector(0x1F, [])[0:600])
    put("mtk_dump", "wrapped_damaged.bin", wrapped_damaged_flash(t0))
    put("mtk_dump", "damaged_first_sector.bin", damaged_first_sector_flash(t0))
    put("mtk_dump", "never_wrapped_gaps.bin", never_wrapped_gaps_flash(t0))
    # Drive logger session files.
    put("msd_bin", "session.bin", b"".join(
        msd_record(t0 + i, 4730.5 + i / 100, 830.25 + i / 100, b"B" if i == 3 else b"T") for i in range(6)))
    put("msd_bin", "south_west.bin", msd_record(t0, -3345.0, -7030.0, b"S", 8, 2) + msd_record(t0 - 5, -3345.1, -7030.1))
    put("msd_bin", "cut.bin", msd_record(t0, 4730.5, 830.25)[0:40])
    # Both .bin roads at once.
    copy("bin_import", "real_sector.bin", os.path.join(TESTDATA, "mtk", "mtk_logger.bin"))
    put("bin_import", "session.bin", b"".join(
        msd_record(t0 + i, 4730.5 + i / 100, 830.25 + i / 100, b"B" if i == 3 else b"T") for i in range(6)))
    put("bin_import", "low_precision.bin",
        mtk_sector(0x8000001F, [mtk_point(t0 + i, 47.0, 8.0, wide=False) for i in range(20)]))
    # NMEA text.
    classic = (nmea("GPGGA,123519.000,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,") +
               nmea("GPRMC,123519.000,A,4807.0380,N,01131.0000,E,022.4,084.4,230309,,") +
               nmea("GPGLL,4807.0380,N,01131.0000,E,123520.000,A,A") +
               nmea("GPVTG,084.4,T,,M,022.4,N,041.5,K,A") +
               nmea("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1") +
               nmea("GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45") +
               "$PMTK001,0,3*30\r\n" + "LOG NOW\r\n" +
               nmea("GPRMC,123521.000,A,4807.0390,S,01131.0010,W,022.4,084.4,230309,,"))
    for target in ("nmea_parser", "nmea_import"):
        put(target, "classic.nmea", classic)
        sample = os.path.join(TESTDATA, "nmea", "sample.nmea")
        if os.path.exists(sample):
            with open(sample, "rb") as f:
                put(target, "sample_head.nmea", b"".join(f.readlines()[0:60]))
    # The program's own NMEA writer puts RMC first, then GGA, GLL and GSA of the same time.
    written = os.path.join(ROOT, "tests", "log", "golden", "tracks.nmea")
    if os.path.exists(written):
        with open(written, "rb") as f:
            lines = f.readlines()
        put("nmea_import", "written.nmea", b"".join(lines[0:8] + [b"LOG NOW\r\n"] + lines[8:]))
    # XML and the project descriptor.
    put("xml", "gpx.xml", '<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="t">'
        '<trk><name>A &amp; B</name><trkseg><trkpt lat="47.1" lon="8.2"><ele>5</ele>'
        '<time>2010-01-01T00:00:00Z</time></trkpt></trkseg></trk><!-- c --><![CDATA[x]]></gpx>\n')
    put("xml", "utf16.xml", utf16('<?xml version="1.0" encoding="UTF-16"?>\n<a b="\u00e9"><c/>text<d e="1"/></a>\n'))
    put("xml", "doctype.xml", '<!DOCTYPE a [<!ENTITY e "x">]><a>&e;</a>')
    copy("xml", "hvuser.zmv", os.path.join(ROOT, "tests", "store", "fixtures", "hvuser.zmv"))
    copy("project_descriptor", "hvuser.zmv", os.path.join(ROOT, "tests", "store", "fixtures", "hvuser.zmv"))
    put("project_descriptor", "german.zmv",
        utf16('<hvPROJECT name="p" language="DE" poi="hvuser.poi"></hvPROJECT>\n'))
    # JSON.
    put("json", "object.json", '{"a": [1, -2.5e3, true, false, null], "b": {"c": "d\\u00e9\\n"}, // c\n "e": ""}')
    put("json", "array.json", '[ [], {}, "x", 0.5, /* c */ 7 ]')
    put("json", "utf16.json", '{"k": "v", "n": [1,2]}'.encode("utf-16-le"))
    # The registry's text hive.
    copy("reg_hive", "options.reg", os.path.join(ROOT, "tests", "base", "fixtures", "settings", "options.reg"))
    put("reg_hive", "small.reg", "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\A\\B]\r\n"
        "@=\"default\"\r\n\"s\"=\"x\\\\y\"\r\n\"d\"=dword:0000002a\r\n\"b\"=hex:01,02\r\n\"e\"=hex:\r\n"
        "[-HKEY_CURRENT_USER\\Software\\A\\C]\r\n")
    # The flat archive: header, two entries (a folder and a file), the file's bytes.
    header = bytearray(520)
    header[0:5] = b"notes"
    header[512:520] = struct.pack("<II", 2, 0x01AD8C12)

    def entry(offset, size, name, folder):
        e = bytearray(780)
        e[0:8] = struct.pack("<II", offset, size)
        n = name.encode("utf-16-le")
        e[8:8 + len(n)] = n
        e[520:524] = b"text"
        e[776:780] = struct.pack("<I", folder)
        return bytes(e)

    content = b"hello, archive\n"
    start = 520 + 2 * 780
    put("flat_archive", "two_entries.tar",
        bytes(header) + entry(start, 0, "dir", 1) + entry(start, len(content), "dir\\file.txt", 0) + content)
    # UTF text.
    for name in ("utf_sample.utf8", "utf_sample.utf16le", "utf_sample.utf32le"):
        copy("utf", name, os.path.join(ROOT, "tests", "base", "fixtures", name))
    put("utf", "mixed.txt", "a\u00e9\u20ac\U0001F600\ud7ff\ue000\U0010FFFF".encode("utf-8", "surrogatepass"))
    # Coordinate text: a format line, then the text.
    put("coord_text", "dms.txt", "%H%D %2M %2S\nN23 15 30")
    put("coord_text", "decimal.txt", "%.6d\n-121.500000")
    put("coord_text", "plain.txt", "W121 30.000001")
    put("coord_text", "minutes.txt", "%H%D %.3m\nS47 07.038")
    # Text files for CStdioFileEx.
    copy("stdio_file", "utf16le.txt", os.path.join(ROOT, "tests", "base", "fixtures", "utf_sample.utf16le"))
    copy("stdio_file", "utf8.txt", os.path.join(ROOT, "tests", "base", "fixtures", "utf_sample.utf8"))
    put("stdio_file", "ansi.txt", b"line one\r\nzwei \xe4\xf6\xfc\r\n\r\nlast")
    put("stdio_file", "bom_lines.txt", utf16("a\r\nbb\r\n\r\nccc\n"))
    # Block reads of both command sets: a set-and-piece byte, then what the logger sends.
    def chunk(talker, address, data):
        return nmea("%s182,8,%08X,%s" % (talker, address, data.hex().upper())).encode()
    v1 = b"".join(chunk("PMTK", a, bytes([a >> 11]) * 2048) for a in range(0, 0x2000, 0x800))
    ack = nmea("PMTK001,182,7,3").encode()
    put("block_chunks", "v1_block.txt", b"\x10" + v1 + ack)
    put("block_chunks", "v1_faults.txt", b"\x00" + chunk("PMTK", 0x800, b"\x01" * 2048) +
        chunk("PMTK", 0, b"\x02" * 2047) + chunk("PMTK", 0, b"\x03" * 2048) + chunk("PMTK", 0, b"\x03" * 2048) + ack)
    v2 = b"".join(chunk("PWQO", 0x10000 + a, bytes([a >> 7]) * 128) for a in range(0, 0x200, 0x80))
    put("block_chunks", "v2_block.txt", b"\x21" + v2 + ack)
    put("block_chunks", "v2_faults.txt", b"\x01" + chunk("PWQO", 0x10000, b"\x05" * 129) +
        chunk("PWQO", 0x10000, b"\x06" * 128) + chunk("PMTK", 0x10080, b"\x07" * 128) +
        nmea("PWQO182,8,10080,zz").encode() + ack)
    # Bulk blocks: expected count (little-endian, minus one), piece size byte, the raw bytes.
    put("bulk_receiver", "small_blocks.bin", b"\x0f\x00\x02" + bytes(range(200)))
    put("bulk_receiver", "one_piece.bin", b"\xff\x00\x00" + b"\xff\xff" + bytes(300))
    put("bulk_receiver", "large.bin", b"\x03\x10\x05" + bytes(range(256)) * 20)
    # Project stores from the schema fixtures, made with the sqlite3 CLI.
    for version in ("v9", "v15"):
        sql = os.path.join(ROOT, "tests", "store", "fixtures", "store_%s.sql" % version)
        out = os.path.join(HERE, "corpus", "project_store", "store_%s.poi" % version)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        if os.path.exists(out):
            os.remove(out)
        with open(sql, "rb") as f:
            subprocess.run(["sqlite3", out], stdin=f, check=True)
    xml_writer_seeds()
    raw_log_map_seeds()
    store_records_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
