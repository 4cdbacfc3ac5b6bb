#!/usr/bin/env python3
# Writes latin_table.cpp: the canonical decompositions of the Latin letters into a letter and one
# combining mark (Latin-1 to Latin Extended-B, Latin Extended Additional), and the combining
# classes of the marks U+0300 to U+036F, and the singletons that NFC maps to another character
# (U+2126 OHM SIGN is U+03A9, U+212A KELVIN SIGN is K), from Python's Unicode database.
# Run: python3 make_latin_table.py > latin_table.cpp
import unicodedata as u

pairs = []
for cp in list(range(0xC0, 0x250)) + list(range(0x1E00, 0x1F00)):
    d = u.decomposition(chr(cp))
    if not d or d.startswith("<"):
        continue
    parts = [int(x, 16) for x in d.split()]
    if len(parts) != 2:
        continue
    assert u.normalize("NFC", chr(parts[0]) + chr(parts[1])) == chr(cp)
    pairs.append((cp, parts[0], parts[1]))

print("// Made by make_latin_table.py from Unicode %s; do not edit." % u.unidata_version)
print('#include "core/latin_table.h"')
print()
print("namespace quill::cli::latin {")
print()
print("// clang-format off")
print("const Decomposition kDecompositions[] = {")
line = "   "
for cp, base, mark in pairs:
    item = " {0x%04X, 0x%04X, 0x%04X}," % (cp, base, mark)
    if len(line) + len(item) > 99:
        print(line)
        line = "   "
    line += item
print(line)
print("};")
print("// clang-format on")
print("const std::size_t kDecompositionCount = sizeof kDecompositions / sizeof kDecompositions[0];")
print()
singles = []
for cp in range(0x80, 0x10000):
    if 0xD800 <= cp < 0xE000:
        continue
    n = u.normalize("NFC", chr(cp))
    if len(n) == 1 and n != chr(cp):
        singles.append((cp, ord(n)))
print("// clang-format off")
print("const Singleton kSingletons[] = {")
line = "   "
for cp, to in singles:
    item = " {0x%04X, 0x%04X}," % (cp, to)
    if len(line) + len(item) > 99:
        print(line)
        line = "   "
    line += item
print(line)
print("};")
print("// clang-format on")
print("const std::size_t kSingletonCount = sizeof kSingletons / sizeof kSingletons[0];")
print()
print("int combiningClass(char32_t ch) {")
print("  if (ch < 0x0300 || ch > 0x036F) return 0;")
print("  switch (ch) {")
classes = {}
for m in range(0x300, 0x370):
    c = u.combining(chr(m))
    if c != 230:
        classes.setdefault(c, []).append(m)
for c, marks in sorted(classes.items()):
    for i in range(0, len(marks), 6):
        print("    " + " ".join("case 0x%04X:" % m for m in marks[i:i + 6]))
    print("      return %d;" % c)
print("    default:")
print("      return 230;")
print("  }")
print("}")
print()
print("}  // namespace quill::cli::latin")
