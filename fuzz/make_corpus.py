#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_core.cpp into fuzz/corpus, in its input
layout: texts from the unit tests' tables, edge texts of the grammar and of
the ranges, and long digit strings built with the repeat escape."""
import os
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
os.makedirs(out, exist_ok=True)
for name in os.listdir(out):
    os.remove(os.path.join(out, name))

# The selector byte; base '0', '@', 'P' or '`' picks the flags raised before
# each conversion while keeping the byte printable.
def sel(sep=',', solid=0, base='0', wide=False):
    b = ord(base) + (1 if sep == '.' else 0) + (solid << 1) + (8 if wide else 0)
    return bytes([b])

def enc(text):
    # A '|' in text splits the fields; 0xFE, 0xFF and wider units are escaped.
    r = bytearray()
    for ch in text:
        u = ord(ch)
        if u < 0xFE:
            r.append(u)
        else:
            assert u < 0x10000
            r += bytes([0xFF, u >> 8, u & 0xFF])
    return bytes(r)

def rep(count, ch):
    return bytes([0xFE, count >> 8, count & 0xFF, ord(ch)])

n = 0
def put(name, data):
    global n
    n += 1
    with open(os.path.join(out, f"{n:02d}-{name}"), 'wb') as f:
        f.write(data)

bases = ['0', '@', 'P', '`']
def simple(name, text, sep=',', solid=0):
    base = bases[n % 4]
    put(name, sel(sep, solid, base) + enc(text))

simple("ten", "10")
simple("ten-blanks", " 10 ", solid=2)
simple("plus-ten", "+10", solid=1)
simple("leading-zeros", "007", solid=2)
simple("minus-two-comma-five", "-2,5")
simple("comma-five", ",5", solid=2)
simple("five-comma", "5,", solid=1)
simple("comma-only", ",", solid=3)
simple("minus-comma", "-,", solid=2)
simple("minus-zero", "-0", solid=2)
simple("exponent", "1,5E2|1e-3")
simple("bare-exponent", "1E|1e+", solid=1)
simple("exponent-sign-blank", "1E+ |1E-")
simple("blanks-around", "   -1,5e+3   ", solid=2)
simple("tenths", "0,1|0,3", solid=1)
simple("cylinder-result", "785,3981633974483", solid=2)
simple("thirty-digits", "123456789012345678901234567890", solid=2)
simple("largest-double", "1,7976931348623157E308", solid=2)
simple("smallest-subnormal", "4,9406564584124654E-324|2,2250738585072014E-308", solid=3)
simple("zeros", "00000,00000|0,000E0")
simple("beyond-double", "1E400", solid=2)
simple("exponent-0500", "1E0500|1E+4931", solid=2)
simple("largest-extended", "1,18973149535723176502E4932", solid=2)
simple("above-largest-extended", "1,18973149535723176503E4932", solid=2)
simple("tiny", "1E-400|1E-4950", solid=3)
simple("below-extended", "0E4999|1E-4999", solid=1)
simple("long-exponent", "1E-00000000000000000000000400", solid=2)
simple("dot-separator", "2.5|-.5", sep='.')
simple("dot-exponent", "1.5e2|0.1", sep='.', solid=3)
simple("near-tie", "1,000000000000000111022302462515654042363166809082031250001|"
       "1,0000000000000003330669073875469621270895004272460937499999", solid=1)
simple("name", "Durchmesser/L\u00e4nge")
simple("empty", "")
simple("blanks-sign", "   |+", solid=1)
simple("blank-after-sign", "- 10")
simple("blank-before-exponent", "1 E3|1E 3")
simple("unit", "10 mm", solid=2)
simple("tab", "\t10|10\t")
simple("newline-nbsp", "10\n|\u00a010")
simple("signs", "+-1|--1", solid=1)
simple("two-separators", "1,2,3|1E5E5")
simple("exponent-twice-signed", "1e++3|1E3,5", solid=2)
simple("words", "0x10|inf", solid=1)
simple("nan-infinity", "nan|Infinity")
simple("dot-under-comma", "2.5|1.000,5")
simple("comma-under-dot", "2,5|1,000", sep='.')
simple("exponent-5000", "1E5000|1E-5000", solid=2)
simple("exponent-50000", "0E5000|1E50000", solid=1)
simple("beyond-extended", "2E4932|-2E4932", solid=2)
simple("exponent-4933", "1E4933|0,0001E4937", solid=2)
simple("fullwidth", "\uff11\uff10|\u0661\u0660", solid=2)
simple("nul", "1\u0000|\u0000", solid=2)
simple("surrogates", "1\ud800|\udc00")
simple("percent-s", "%s|'%s'", solid=2)
simple("superscript", "1\u00b2|1%s2")
# Solids near their overflow
simple("cylinder", "10|20")
simple("cone", "3|4", solid=1)
simple("cube-overflows", "1E103", solid=2)
simple("cube-near-limit", "5,643803094122362E102", solid=2)
simple("cylinder-surface-overflows", "1E155|1E154")
simple("cone-volume-overflows", "1E100|1E200", solid=1)
simple("negative-inputs", "-3|4", solid=3)
# Long digit strings, built by the repeat escape
put("nines-4933", sel(solid=2) + rep(4933, '9'))
put("nines-4932", sel(solid=2) + rep(4932, '9'))
put("small-but-long", sel(solid=2, base='@') + b"0,1" + rep(4933, '0'))
put("ones-4934", sel(solid=2, base='P') + rep(4934, '1') + b"E-4933")
put("padded", sel(solid=2) + rep(10000, '0') + b"1,5")
put("threes", sel(solid=1, base='`') + b"0," + rep(4000, '3') + b"|" + b"1" + rep(4000, '0') + b"E-4000")
put("junk-after-zeros", sel(solid=2) + b"1," + rep(12000, '0') + b"x")
put("tiny-long", sel(solid=2, base='@') + b"-0," + rep(12000, '0') + b"1E4999")
# UTF-16 form
put("wide-ten", sel(wide=True) + "10|20".encode('utf-16-le'))
put("wide-fraction", sel(solid=2, wide=True, base='P') + "2,5".encode('utf-16-le'))
put("wide-arabic", sel(solid=1, wide=True) + "2\u066b5|\u06615".encode('utf-16-le'))
