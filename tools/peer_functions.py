#!/usr/bin/python3
"""Compares the shared spreadsheet functions with two other spreadsheet programs.

Run by hand (never by the build): writes the formulas of CASES, over the cells of SHEET, into an
OpenDocument spreadsheet, has Gnumeric (ssconvert --recalc) and LibreOffice Calc (soffice
--headless) compute it, and writes formula/tests/data/peer_functions.csv: the sheet, then one line
per case with our formula, the peers' results and, where our result differs from a peer's by a
convention of this engine, that convention's name and our own result (the conventions are listed in
formula/tests/data/peer_functions.md). formula/tests/peer_test.cpp evaluates every case and compares.

Needs the Debian packages gnumeric and libreoffice-calc-nogui.
"""
import csv
import datetime
import os
import re
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "formula", "tests", "data", "peer_functions.csv")

# The cells both sides compute over: (cell, value); a str is a text cell.
SHEET = [
    ("A1", 1), ("A2", 2), ("A3", 3), ("A4", 4), ("A5", 5),
    ("B1", "x"), ("B2", 2.5), ("B4", "7"), ("B5", 9),
    ("C1", 100000001), ("C2", 100000002), ("C3", 100000003),
    ("D1", 10), ("D2", 20), ("D3", 30), ("E1", "a"), ("E2", "b"), ("E3", "c"),
    ("F1", 10), ("G1", 20), ("H1", 30), ("F2", 100), ("G2", 200), ("H2", 300),
    ("A7", 0.25), ("A8", 1e-3), ("A9", 7.5), ("A10", 0.1),
]

# (our formula, the peers' formula or None for the same text translated, convention, our result).
# A convention names a documented difference (peer_functions.md); our result is then the value
# this engine gives by it (a number, or E3 / E4 for its division-by-zero and value errors).
C = []


def case(ours, peer=None, convention="", expected=""):
    C.append((ours, peer, convention, expected))


# list aggregates
for f in ["SUM", "AVERAGE", "MIN", "MAX", "COUNT", "COUNTA", "PRODUCT", "SUMSQ", "STDEV", "STDEVP",
          "VAR", "VARP", "AVEDEV", "DEVSQ", "KURT", "SKEW", "GEOMEAN", "HARMEAN"]:
    case(f + "(A1:A5)")
    case(f + "(A1:B5,A7)")
    case(f + "(C1:C3)")
for f in ["SUM", "AVERAGE", "COUNT", "COUNTA", "PRODUCT", "STDEV", "VAR", "GEOMEAN", "HARMEAN", "KURT", "SKEW"]:
    case(f + "({{1,2},{3,4}},0.5)")
case("GEOMEAN(1e-200,1e-200,1e-200)")
case("GEOMEAN(1e300,1e300,1e-300)")
case("HARMEAN(1,2,4)")
case("STDEV(5)")
case("VARP(D1)")
case("KURT(1,2,3)")
case("SKEW(1,2)")
case("AVERAGE(B1)")
case("GEOMEAN(A1:A5,0)", None, "positive-values", "E4")
case("GCD(12,0,18)")
case("GCD(A1:A5)")
case("GCD(2.5)", None, "whole-numbers", "E4")
case("LCM(4,6)")
case("LCM(65536,65537,3)")
case("LCM(A1:A5)")
case("GCD(-4,2)")
case("SUMPRODUCT(A1:A3,D1:D3)")
case("SUMPRODUCT({{1,2},{3,4}},{{5,6},{7,8}})")
case("SUMPRODUCT(A1:A5,B1:B5)")
# trigonometric and hyperbolic functions
for f in ["SIN", "COS", "TAN", "ATAN", "SINH", "COSH", "TANH", "ASINH"]:
    for x in ["0.5", "-2", "10"]:
        case("%s(%s)" % (f, x))
for f in ["ASIN", "ACOS", "ATANH"]:
    for x in ["0.5", "-0.9", "2"]:
        case("%s(%s)" % (f, x))
for x in ["1", "2.5", "0.5"]:
    case("ACOSH(%s)" % x)
case("ASINH(-1e300)")
# logarithms, powers and integer functions
for x in ["0.001", "2", "1e300", "0", "-1"]:
    case("LN(%s)" % x)
    case("LOG(%s)" % x)
case("LOG(8,2)")
case("LOG(100,0.1)")
case("LOG(8,1)", None, "log-base-one", "E3")
for x in ["0", "1", "-700", "700", "709.78"]:
    case("EXP(%s)" % x)
case("EXP(710)", None, "double-range", "E4")
for x in ["2", "0", "1e300", "-1"]:
    case("SQRT(%s)" % x)
case("MOD(7,3)")
case("MOD(7.5,2)")
case("MOD(-7,3)", None, "mod-sign", "-1")
case("MOD(7,-3)", None, "mod-sign", "1")
case("MOD(7,0)")
for x in ["2.7", "-2.7", "0", "-0.5"]:
    case("INT(%s)" % x)
    case("ABS(%s)" % x)
for x in ["0", "1", "5", "170", "-1"]:
    case("FACT(%s)" % x)
case("FACT(10.9)", None, "fact-floor", "3628800")
case("FACT(171)", None, "double-range", "E4")
case("COMBIN(10,3)")
case("COMBIN(60,30)")
case("COMBIN(3,5)")
case("PERMUT(10,3)")
case("PERMUT(3,5)")
for x in ["0.5", "1", "10", "171.5", "0"]:
    case("GAMMALN(%s)" % x)
# error function and distributions
for x in ["0", "0.5", "2", "6"]:
    case("ERF(%s)" % x)
case("ERF(0.5,1)")
case("ERF(1,0.5)", None, "erf-order", "E4")
for x in ["-3", "0", "1.5", "8", "-40"]:
    case("NORMSDIST(%s)" % x)
for p in ["0.001", "0.5", "0.975", "1e-10"]:
    case("NORMSINV(%s)" % p)
case("NORMSINV(0)", None, "inverse-clamp", "-5000000")
case("NORMSINV(1)", None, "inverse-clamp", "5000000")
for x, df in [("1", "1"), ("3.5", "4"), ("50", "10"), ("0", "2"), ("1", "0")]:
    case("CHIDIST(%s,%s)" % (x, df))
for p, df in [("0.5", "1"), ("0.05", "4"), ("1e-6", "10"), ("0", "2"), ("1", "2")]:
    case("CHIINV(%s,%s)" % (p, df))
for x, m, n in [("1", "1", "1"), ("2.5", "3", "7"), ("0.1", "10", "20"), ("-1", "2", "2")]:
    case("FDIST(%s,%s,%s)" % (x, m, n))
for p, m, n in [("0.5", "1", "1"), ("0.05", "3", "7"), ("0.99", "10", "20")]:
    case("FINV(%s,%s,%s)" % (p, m, n))
for k, lam, cum in [("3", "2.5", "0"), ("3", "2.5", "1"), ("0", "1", "0"), ("171", "171", "0"), ("10", "0.5", "1")]:
    case("POISSON(%s,%s,%s)" % (k, lam, cum))
# lookups
case("VLOOKUP(25,D1:E3,2)")
case("VLOOKUP(99,D1:E3,2)")
case("VLOOKUP(20,D1:E3,1)")
case("VLOOKUP(5,D1:E3,2)", None, "not-found", "E4")
case("VLOOKUP(25,D1:E3,3)", None, "bad-index", "E4")
case("VLOOKUP(25,D1:E3,0)")
case("HLOOKUP(25,F1:H2,2)")
case("HLOOKUP(30,F1:H2,2)")
case("HLOOKUP(5,F1:H2,2)", None, "not-found", "E4")
case("HLOOKUP(25,F1:H2,3)", None, "bad-index", "E4")
# date and time parts
for s in ["61", "36526", "36585.75", "65000", "45000.999"]:
    for f in ["DAY", "MONTH", "YEAR", "WEEKDAY"]:
        case("%s(%s)" % (f, s))
# Below serial 61 our serials are those of the number formats (and of LibreOffice); Gnumeric
# counts 1 January 1900 as serial 1.
for s in [2, 32, 59]:
    day = datetime.date(1899, 12, 30) + datetime.timedelta(days=s)
    for f, v in [("DAY", day.day), ("MONTH", day.month), ("YEAR", day.year), ("WEEKDAY", day.isoweekday() % 7 + 1)]:
        case("%s(%d)" % (f, s), None, "serials-from-30-december-1899", str(v))
case("DAY(60)", None, "fictitious-29-february", "29")
case("MONTH(60)", None, "fictitious-29-february", "2")
for f in ["DAY", "MONTH", "YEAR", "WEEKDAY"]:
    case("%s(1)" % f, None, "date-range", "E4")
    case("%s(65001)" % f, None, "date-range", "E4")
for s in ["0.75", "0.5", "1.25", "0.999988", "40000.123456", "0.5+0.4/86400", "0.5+0.6/86400"]:
    for f in ["HOUR", "MINUTE", "SECOND"]:
        case("%s(%s)" % (f, s))
# 0.3333333 is 7:59:59.997: its nearest whole second is 8:00:00 (LibreOffice truncates).
case("HOUR(0.3333333)", None, "nearest-second", "8")
case("MINUTE(0.3333333)", None, "nearest-second", "0")
case("SECOND(0.3333333)", None, "nearest-second", "0")
for d, m, y in [("29", "2", "2000"), ("1", "3", "1900"), ("31", "12", "2070"), ("15", "6", "99")]:
    case("DATE(%s,%s,%s)" % (d, m, y), "DATE(%s;%s;%s)" % (y, m, d))
case("DATE(1,1,1900)", "DATE(1900;1;1)", "serials-from-30-december-1899", "2")
case("DATE(28,2,1900)", "DATE(1900;2;28)", "serials-from-30-december-1899", "60")
for d, m, y in [("31", "4", "2000"), ("1", "13", "2000"), ("0", "1", "2000")]:
    case("DATE(%s,%s,%s)" % (d, m, y), "DATE(%s;%s;%s)" % (y, m, d), "valid-dates-only", "E4")
for h, m, s in [("12", "0", "0"), ("23", "59", "59"), ("6", "30", "15.5"), ("0", "0", "1")]:
    case("TIME(%s,%s,%s)" % (h, m, s))

# text functions and rounding
for t in ['"abc"', '"  a  b "', '""']:
    for f in ["LEN", "TRIM", "UPPER", "LOWER", "PROPER"]:
        case("%s(%s)" % (f, t))
case('PROPER("hELLO wORLD-x2y")')
for n in ["1", "2", "5", "0", "40000"]:
    case('LEFT("abcd",%s)' % n)
    case('RIGHT("abcd",%s)' % n)
case('LEFT("abcd")')
case('LEFT("abcd",-1)')
for st, n in [("2", "3"), ("5", "100"), ("9", "2"), ("1", "0"), ("0", "2")]:
    case('MID("abcdef",%s,%s)' % (st, n))
for q in ['"b","abcb",3', '"x","abcb"', '"aab","aaab"', '"B","abcb"', '"","abc",2', '"a","abc",4', '"a","abc",0']:
    case("FIND(%s)" % q)
for q in ['"B?D","abcd"', '"c*","abcd"', '"~*","a*b"', '"a*bc","abxbc"', '"a*b*c","xxaybzbzc"', '"aab","AAAB"',
          '"x*","abc"', '"d","abc"']:
    case("SEARCH(%s)" % q)
for q in ['"aaa","aa","b"', '"abcabc","bc",""', '"Abc","a","x"', '"abc","",""']:
    case("SUBSTITUTE(%s)" % q)
for q in ['"abcdef",2,3,"XY"', '"abcdef",9,1,"XY"', '"abcdef",3,0,"X"', '"abcdef",1,40000,"X"', '"abc",0,1,"X"']:
    case("REPLACE(%s)" % q)
for x, d in [("2.5", "0"), ("-2.5", "0"), ("1234.5678", "-2"), ("1.005", "2"), ("0.125", "2"), ("-1.005", "2"),
             ("123.456", "1"), ("1e300", "5")]:
    case("ROUND(%s,%s)" % (x, d))
# paired lists
for f in ["SLOPE", "INTERCEPT", "RSQ", "CORREL", "COVAR", "STEYX"]:
    case("%s(D1:D3,A1:A3)" % f)
    case("%s({3,1,4,1,5},{9,2,6,5,3})" % f)
    case("%s({1E8+1,1E8+2,1E8+4},{1,2,4})".replace("1E8+1", "100000001").replace("1E8+2", "100000002").replace("1E8+4", "100000004") % f)
case("SLOPE({5,5,5},{1,2,3})")
case("INTERCEPT({5,5,5},{1,2,3})")
case("SLOPE({2,4,6},{1,1,1})")
case("FORECAST(4,{2,4,6},{1,2,3})")
case("FORECAST(2.5,D1:D3,A1:A3)")
# order statistics and distributions
for f in ["MEDIAN", "MODE"]:
    case("%s(A1:A5)" % f)
    case("%s({2,1,2,3})" % f)
case("MEDIAN(1,{4,2},A1:B5)")
for p in ["0", "0.3", "0.5", "1"]:
    case("PERCENTILE(A1:A5,%s)" % p)
for q in ["0", "1", "2", "3", "4"]:
    case("QUARTILE({1,2,4,8,16,32},%s)" % q)
for k in ["1", "2", "5"]:
    case("LARGE(A1:A5,%s)" % k)
    case("SMALL(A1:A5,%s)" % k)
case("LARGE({0.1,0.7,0.3,0.2,0.9,0.6},4)")
case("SMALL({0.1,0.7,0.3,0.2,0.9,0.6},5)")
case("LARGE(A1:A5,6)")
for tails, kind in [("1", "1"), ("2", "1"), ("2", "2"), ("2", "3"), ("1", "3")]:
    case("TTEST({1,2,3,4,6},{2,4,6,9,9},%s,%s)" % (tails, kind))
for x, n, p, c in [("2", "4", "0.5", "0"), ("2", "4", "0.5", "1"), ("500", "1000", "0.5", "0"), ("3", "10", "0.2", "1")]:
    case("BINOMDIST(%s,%s,%s,%s)" % (x, n, p, c))
for x, m, sd, c in [("0", "0", "1", "0"), ("1", "0", "1", "1"), ("42", "40", "1.5", "0"), ("42", "40", "1.5", "1")]:
    case("NORMDIST(%s,%s,%s,%s)" % (x, m, sd, c))
for x, d, t in [("1", "1", "2"), ("1", "1", "1"), ("2.5", "10", "2"), ("0", "5", "1")]:
    case("TDIST(%s,%s,%s)" % (x, d, t))
for p, d in [("0.5", "1"), ("0.05", "10"), ("0.001", "3"), ("1", "4")]:
    case("TINV(%s,%s)" % (p, d))
for args in ["0.5,2,2", "3,2,2,2,4", "0.2,0.5,3", "0.9,5,1"]:
    case("BETADIST(%s)" % args)
for args in ["0.5,2,2", "0.5,2,2,2,4", "0.2,0.5,3", "0.9,5,1"]:
    case("BETAINV(%s)" % args)
# financial functions
case("NPV(0.1,D1:D3)")
case("NPV(0.05,A1:A5)")
case("IRR({-100,110})")
case("IRR({-1000,300,400,500})")
case("IRR({-1000,300,400,500},0.5)")
case("MIRR({-1000,300,400,500},0.1,0.12)")
case("XNPV(0.09,{-10000,2750,4250,3250,2750},{39448,39508,39751,39859,39904})")
case("XIRR({-10000,2750,4250,3250,2750},{39448,39508,39751,39859,39904})")
for args in ["0.1,360,1000", "0.01,360,1000", "0.05,10,-100,1000,1"]:
    case("PMT(%s)" % args)
    case("FV(%s)" % args)
for k in ["1", "10", "360"]:
    case("IPMT(0.01,%s,360,1000)" % k)
    case("PPMT(0.01,%s,360,1000)" % k)
for args in ["10,-100,800", "100,-10,500", "1,0,-100,110", "10,-100,800,0,1"]:
    case("RATE(%s)" % args)
for p in ["1", "3", "5"]:
    case("SYD(1000,100,5,%s)" % p)
for p, m in [("1", "12"), ("3", "12"), ("1", "6"), ("6", "6")]:
    case("DB(1000,100,5,%s,%s)" % (p, m))
for s, m, f in [("39448", "43101", "2"), ("39493", "43101", "4"), ("39448", "39813", "1")]:
    for c in ["COUPDAYBS", "COUPDAYS", "COUPDAYSNC", "COUPNCD", "COUPNUM", "COUPPCD"]:
        for b in ["0", "1"]:
            case("%s(%s,%s,%s,%s)" % (c, s, m, f, b))
for b in ["0", "1", "2", "3"]:
    case("PRICE(39493,43101,0.0575,0.065,100,2,%s)" % b)
    case("YIELD(39493,43101,0.0575,95.04287,100,2,%s)" % b)
    case("DISC(39448,39813,97,100,%s)" % b)
    case("INTRATE(39448,39813,97,100,%s)" % b)
case("PRICE(36526,45657,0.06,0.05,100,4,0)")

TEXT_RESULT = re.compile(r"^([VH]LOOKUP|LEFT|RIGHT|MID|TRIM|UPPER|LOWER|PROPER|SUBSTITUTE|REPLACE)\(")

# Peers that differ from us only by a convention, found by running this script; each entry adds
# the convention to a case whose peers disagree with us by it: {our formula: (convention, ours)}.
KNOWN = {}

# The text, paired-list, order-statistics and financial functions.
KNOWN.update({
    'FIND("x","abcb")': ("absent-text-is-zero", "0"),
    'FIND("B","abcb")': ("absent-text-is-zero", "0"),
    'SEARCH("x*","abc")': ("absent-text-is-zero", "0"),
    'SEARCH("d","abc")': ("absent-text-is-zero", "0"),
    'FIND("","abc",2)': ("empty-sought-text", "2"),
    'SEARCH("B?D","abcd")': ("search-wildcards", "2"),
    'SEARCH("~*","a*b")': ("search-wildcards", "2"),
    'SEARCH("a*bc","abxbc")': ("search-wildcards", "1"),
    'SEARCH("a*b*c","xxaybzbzc")': ("search-wildcards", "3"),
    "SLOPE({5,5,5},{1,2,3})": ("flat-line", "0"),
    "SLOPE({2,4,6},{1,1,1})": ("vertical-line", "E3"),
    "RATE(100,-10,500)": ("solver-tolerance", "0.015849621837253247"),
    "DB(1000,100,5,1,12)": ("db-rate-unrounded", "369.04265551980671"),
    "DB(1000,100,5,3,12)": ("db-rate-unrounded", "146.91852740253921"),
    "DB(1000,100,5,1,6)": ("db-rate-unrounded", "184.52132775990336"),
    "DB(1000,100,5,6,6)": ("db-rate-unrounded", "23.848396199523005"),
    "COUPDAYSNC(39448,39813,1,0)": ("days360-31-as-30", "359"),
    "DISC(39448,39813,97,100,0)": ("days360-31-as-30", "0.030083565459610027"),
    "INTRATE(39448,39813,97,100,0)": ("days360-31-as-30", "0.031013985009907246"),
    "DISC(39448,39813,97,100,1)": ("basis-1-actual-365", "0.03"),
    "INTRATE(39448,39813,97,100,1)": ("basis-1-actual-365", "0.030927835051546393"),
    "PRICE(39493,43101,0.0575,0.065,100,2,2)": ("bond-actual-days", "94.587531349184445"),
    "PRICE(39493,43101,0.0575,0.065,100,2,3)": ("bond-actual-days", "94.587531349184445"),
    "YIELD(39493,43101,0.0575,95.04287,100,2,2)": ("bond-actual-days", "0.06434790814520186"),
    "YIELD(39493,43101,0.0575,95.04287,100,2,3)": ("bond-actual-days", "0.06434790814520186"),
    "PRICE(36526,45657,0.06,0.05,100,4,0)": ("bond-30-360-periods", "114.2244355564345"),
})


def cell_ref(m):
    return "[." + m.group(0).replace(":", ":.") + "]"


# Our names whose OpenFormula name differs (the older right-tail forms are LEGACY.* there).
PEER_NAMES = {"TDIST": "LEGACY.TDIST", "NORMSDIST": "LEGACY.NORMSDIST", "NORMSINV": "LEGACY.NORMSINV", "CHIDIST": "LEGACY.CHIDIST",
              "CHIINV": "LEGACY.CHIINV", "FDIST": "LEGACY.FDIST", "FINV": "LEGACY.FINV"}


def translate(ours):
    """Our formula text in OpenFormula syntax: ';' between arguments, [.A1:.B2] references,
    {1;2|3;4} arrays."""
    out, quoted, depth, i = [], False, 0, 0
    while i < len(ours):
        ch = ours[i]
        if ch == '"':
            quoted = not quoted
        if not quoted and ch == "{":
            depth += 1
            if depth == 2:
                i += 1
                continue
        if not quoted and ch == "}":
            depth -= 1
            if depth == 1:
                i += 1
                if i < len(ours) and ours[i] == ",":
                    out.append("|")
                    i += 1
                continue
        if not quoted and ch == ",":
            out.append(";")
        else:
            out.append(ch)
        i += 1
    text = "".join(out)
    for name, peer in PEER_NAMES.items():
        text = re.sub(r"(?<![A-Z.])%s\(" % name, peer + "(", text)
    return re.sub(r"(?<![A-Z])[A-Z]{1,2}[0-9]+(:[A-Z]{1,2}[0-9]+)?", cell_ref, text)


def xml(text):
    return text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;")


def column_index(letters):
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n


def write_ods(path, formulas):
    """Sheet 1 holds SHEET; column A of sheet 2 the formulas, one per row."""
    grid = {}
    for ref, value in SHEET:
        m = re.match(r"([A-Z]+)([0-9]+)$", ref)
        grid[(int(m.group(2)), column_index(m.group(1)))] = value
    rows = max(r for r, _ in grid)
    cols = max(c for _, c in grid)
    data = []
    for r in range(1, rows + 1):
        cells = []
        for c in range(1, cols + 1):
            v = grid.get((r, c))
            if v is None:
                cells.append("<table:table-cell/>")
            elif isinstance(v, str):
                cells.append('<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % xml(v))
            else:
                cells.append('<table:table-cell office:value-type="float" office:value="%r"/>' % float(v))
        data.append("<table:table-row>%s</table:table-row>" % "".join(cells))
    out = []
    for peer, text_result in formulas:
        body = peer if text_result else "N(%s)" % peer
        out.append('<table:table-row><table:table-cell table:formula="of:=%s"/></table:table-row>' % xml(body))
    content = ('<?xml version="1.0" encoding="UTF-8"?>'
               '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
               'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2">'
               '<office:body><office:spreadsheet>'
               '<table:table table:name="Data">%s</table:table>'
               '<table:table table:name="Cases">%s</table:table>'
               '</office:spreadsheet></office:body></office:document-content>') % ("".join(data), "".join(out))
    manifest = ('<?xml version="1.0" encoding="UTF-8"?>'
                '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
                '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                '</manifest:manifest>')
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("META-INF/manifest.xml", manifest, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("content.xml", content, compress_type=zipfile.ZIP_DEFLATED)


def read_column(path):
    with open(path, newline="", encoding="utf-8", errors="replace") as f:
        return [row[0] if row else "" for row in csv.reader(f)]


def main():
    formulas = []
    for ours, peer, _, _ in C:
        p = peer if peer is not None else translate(ours)
        p = p.replace("[.", "[$Data.")
        formulas.append((p, bool(TEXT_RESULT.match(ours))))
    with tempfile.TemporaryDirectory() as tmp:
        ods = os.path.join(tmp, "peer.ods")
        write_ods(ods, formulas)
        subprocess.run(["ssconvert", "--recalc", "--export-type=Gnumeric_stf:stf_csv", "-S", ods,
                        os.path.join(tmp, "gnumeric.%n.csv")], check=True, capture_output=True)
        gnumeric = read_column(os.path.join(tmp, "gnumeric.1.csv"))
        lo_dir = os.path.join(tmp, "lo")
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + os.path.join(tmp, "profile"),
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                        "--outdir", lo_dir, ods], check=True, capture_output=True)
        names = sorted(os.listdir(lo_dir))
        lo_file = [n for n in names if "Cases" in n] or names[-1:]
        libreoffice = read_column(os.path.join(lo_dir, lo_file[0]))
    with open(OUT, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        f.write("# made by tools/peer_functions.py: the sheet, then each formula with the results of\n"
                "# Gnumeric and LibreOffice Calc, and where a convention of ours differs, its name and our result\n")
        for ref, value in SHEET:
            w.writerow(["cell", ref, "text" if isinstance(value, str) else "number", value if isinstance(value, str) else repr(float(value))])
        for i, (ours, _, convention, expected) in enumerate(C):
            g = gnumeric[i] if i < len(gnumeric) else ""
            lo = libreoffice[i] if i < len(libreoffice) else ""
            if not convention and ours in KNOWN:
                convention, expected = KNOWN[ours]
            w.writerow(["case", ours, g, lo, convention, expected])
    print("wrote %d cases to %s" % (len(C), os.path.normpath(OUT)))


if __name__ == "__main__":
    sys.exit(main())
