#!/usr/bin/env python3
"""Prints the song the standalone program saved in its settings file: the
selected track, the kit, the play switch, then per track its active slot and
its pattern texts. Usage: read_state.py SETTINGS_FILE"""
import struct
import sys
import xml.etree.ElementTree as ET

settings = ET.parse(sys.argv[1]).getroot()
values = {v.get("name"): v.get("val") for v in settings.iter("VALUE")}
if "filterState" not in values:
    sys.exit("no saved plug-in state")

# JUCE's base-64 form of a memory block: "<size>." followed by its own alphabet.
text = values["filterState"]
size_text, _, encoded = text.partition(".")
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
size = int(size_text)
data = bytearray(size)
bit = 0
for ch in encoded:
    value = alphabet.index(ch)
    for i in range(6):
        if bit >= size * 8:
            break
        if value & (1 << i):
            data[bit >> 3] |= 1 << (bit & 7)
        bit += 1

if data[:4] != b"VC2!":
    sys.exit("not a binary state chunk")
length = struct.unpack("<I", data[4:8])[0]
song = ET.fromstring(bytes(data[8:8 + length]).rstrip(b"\0").decode("utf-8"))
print("selected", song.get("selected"))
print("kit", song.get("kit"))
for param in song.iter("PARAM"):
    if param.get("id") == "play":
        print("play", param.get("value"))
for track in song.iter("Track"):
    patterns = {p.get("s"): p.get("d") for p in track.iter("Pat")}
    print("track", track.get("i"), "slot", track.get("slot"),
          " ".join("%s:%s" % (s, patterns.get(s, "")) for s in sorted(patterns)))
