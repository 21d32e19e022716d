#!/usr/bin/env python3
"""Generates src/common/HanziCodeTable.inc, the rows of g_HanziCodeTable.

Sources (all on a Debian 12 machine; the build itself needs none of them):
  - glibc's iconv: the GB2312 and BIG5 code pages, read through libc itself;
  - Unihan (Debian package unicode-data, /usr/share/unicode): kTraditionalVariant for the
    traditional forms, kFrequency to order several traditional forms of one character.

Rows, in GB2312 code order, one per (simplified, traditional) pair of each GB2312 hanzi:
  - the traditional forms of a character are its kTraditionalVariant entries other than the
    character itself, leaving out every form that is itself a GB2312 character (so that no valid
    GB2312 character converts into another) and every form outside the Basic Multilingual Plane
    (the columns hold 3-byte UTF-8 only);
  - several traditional forms give several rows, the most frequent form (kFrequency 1 before 5,
    then forms without a frequency) first, ties in code point order; a character with no
    traditional form left gives one row whose traditional column repeats the simplified one;
  - the big5 column is the traditional form's lowest Big5 code, 0 when it has none.

Usage: gen_hanzi_table.py [--output FILE] [--check] [--unihan-dir DIR]
--check compares the generated text with FILE and exits 1 when they differ.
"""

import argparse
import bz2
import ctypes
import ctypes.util
import os
import sys

GB2312_LEADS = range(0xB0, 0xF8)          # the hanzi rows 16 to 87
GB2312_TRAILS = range(0xA1, 0xFF)
BIG5_LEADS = range(0x81, 0xFF)
BIG5_TRAILS = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))


class Iconv:
    """One conversion direction of glibc's iconv, used a character at a time."""

    def __init__(self, libc, to_code, from_code):
        self.libc = libc
        self.cd = libc.iconv_open(to_code.encode(), from_code.encode())
        if self.cd in (None, ctypes.c_void_p(-1).value):
            sys.exit("iconv cannot convert %s to %s" % (from_code, to_code))
        self.out = ctypes.create_string_buffer(16)

    def convert(self, data):
        """The converted bytes of data, or None when iconv refuses them or leaves some over."""
        self.libc.iconv(self.cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(data, len(data))
        inptr = ctypes.c_char_p(ctypes.addressof(inbuf))
        inleft = ctypes.c_size_t(len(data))
        outptr = ctypes.c_char_p(ctypes.addressof(self.out))
        outleft = ctypes.c_size_t(len(self.out))
        result = self.libc.iconv(self.cd, ctypes.byref(inptr), ctypes.byref(inleft),
                                 ctypes.byref(outptr), ctypes.byref(outleft))
        if result == ctypes.c_size_t(-1).value or inleft.value != 0:
            return None
        return self.out.raw[:len(self.out) - outleft.value]


def open_libc():
    libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6")
    libc.iconv_open.restype = ctypes.c_void_p
    libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    libc.iconv.restype = ctypes.c_size_t
    libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
    libc.gnu_get_libc_version.restype = ctypes.c_char_p
    return libc


def read_code_page(libc, name, leads, trails):
    """Maps each single character of the code page to its lowest two-byte code."""
    to_utf8 = Iconv(libc, "UTF-8", name)
    codes = {}
    for lead in leads:
        for trail in trails:
            raw = to_utf8.convert(bytes([lead, trail]))
            if raw is None:
                continue
            text = raw.decode("utf-8")
            if len(text) == 1 and text not in codes:
                codes[text] = (lead << 8) | trail
    return codes


def open_unihan(directory, name):
    path = os.path.join(directory, name)
    if os.path.exists(path):
        return open(path, encoding="utf-8")
    if os.path.exists(path + ".bz2"):
        return bz2.open(path + ".bz2", "rt", encoding="utf-8")
    sys.exit("%s not found: install Debian's unicode-data" % path)


def read_unihan_field(directory, name, field):
    """Returns ({character: [values]}, unicode version) for one Unihan field."""
    values = {}
    version = "unknown"
    with open_unihan(directory, name) as f:
        for line in f:
            if line.startswith("# Unicode version:"):
                version = line.split(":", 1)[1].strip()
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 3 and parts[1] == field:
                values[chr(int(parts[0][2:], 16))] = parts[2].split()
    return values, version


def code_point_of(entry):
    # A variant entry is U+XXXX, sometimes followed by <sources>.
    return chr(int(entry.split("<")[0][2:], 16))


def pack_utf8(char):
    raw = char.encode("utf-8")
    assert len(raw) == 3, char
    return (raw[0] << 16) | (raw[1] << 8) | raw[2]


def build_rows(gb2312, big5, variants, frequency):
    rows = []
    for simplified, gbk in sorted(gb2312.items(), key=lambda item: item[1]):
        forms = []
        for entry in variants.get(simplified, []):
            form = code_point_of(entry)
            if form == simplified or form in gb2312 or len(form.encode("utf-8")) != 3:
                continue
            if form not in forms:
                forms.append(form)
        forms.sort(key=lambda form: (int(frequency.get(form, ["6"])[0]), ord(form)))
        for traditional in forms or [simplified]:
            rows.append((simplified, traditional, gbk, big5.get(traditional, 0)))
    return rows


def render(rows, glibc_version, unicode_version):
    out = []
    out.append("// Rows of g_HanziCodeTable: simplified and traditional form (3-byte UTF-8, packed),\n")
    out.append("// GB2312 code, Big5 code (0: none). Generated by scripts/gen_hanzi_table.py from\n")
    out.append("// glibc %s iconv (GB2312, BIG5) and Unihan %s (kTraditionalVariant, kFrequency).\n"
               % (glibc_version, unicode_version))
    out.append("// Do not edit: run the script instead.\n")
    for simplified, traditional, gbk, big5 in rows:
        out.append("{0x%06X, 0x%06X, 0x%04X, 0x%04X},  // %s %s\n"
                   % (pack_utf8(simplified), pack_utf8(traditional), gbk, big5, simplified, traditional))
    return "".join(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--output", default=os.path.join(root, "src", "common", "HanziCodeTable.inc"))
    parser.add_argument("--unihan-dir", default="/usr/share/unicode")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    libc = open_libc()
    gb2312 = read_code_page(libc, "GB2312", GB2312_LEADS, GB2312_TRAILS)
    big5 = read_code_page(libc, "BIG5", BIG5_LEADS, BIG5_TRAILS)
    variants, unicode_version = read_unihan_field(args.unihan_dir, "Unihan_Variants.txt", "kTraditionalVariant")
    frequency, _ = read_unihan_field(args.unihan_dir, "Unihan_DictionaryLikeData.txt", "kFrequency")
    text = render(build_rows(gb2312, big5, variants, frequency),
                  libc.gnu_get_libc_version().decode(), unicode_version)

    if args.check:
        with open(args.output, encoding="utf-8") as f:
            if f.read() != text:
                print("%s differs from what the script generates" % args.output)
                return 1
        return 0
    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
