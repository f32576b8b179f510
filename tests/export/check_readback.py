#!/usr/bin/env python3
"""Reads the files export_fixtures writes with readers that share no code with ours:
xlrd for the workbooks (its own compound-file and BIFF8 parser) and the csv module."""

import csv
import datetime
import os
import subprocess
import sys
import tempfile
import unittest

import xlrd

FIXTURES = None
FOLDER = None

ODD = 'Smith, "Jr." \u03a9mega \u6771\u4eac'
EPOCH = datetime.datetime(1899, 12, 30)


def serial(value):
    if isinstance(value, datetime.date) and not isinstance(value, datetime.datetime):
        value = datetime.datetime.combine(value, datetime.time())
    return (value - EPOCH).total_seconds() / 86400.0


def string_at(i):
    if i == 0:
        return "\u0416" * 20000 + "end"
    if i == 1:
        return "x" * 32767  # cut at the longest text a cell holds
    base = "\u0421\u0442\u0440\u043e\u043a\u0430 " if i % 3 == 0 else "String number "
    return base + str(i) + "." * (i % 50)


def book(name, **options):
    return xlrd.open_workbook(os.path.join(FOLDER, name), **options)


class Workbooks(unittest.TestCase):
    def test_plain_sheet_header_and_cells(self):
        wb = book("plain.xls")
        self.assertEqual(wb.sheet_names(), ["Plain"])
        sh = wb.sheet_by_index(0)
        self.assertEqual((sh.nrows, sh.ncols), (4, 8))
        self.assertEqual(sh.row_values(0), ["Id", "Name", "Amount", "When", "Day", "Time", "Flag", "Note"])

        # numbers: RK integers, RK hundredths, and 8-byte numbers
        self.assertEqual([sh.cell(r, 0).value for r in (1, 2, 3)], [1.0, -70000.0, 123456789012.0])
        self.assertEqual([sh.cell(r, 2).value for r in (1, 2, 3)], [12.5, 0.1, 3.14159])
        for r in (1, 2, 3):
            self.assertEqual(sh.cell_type(r, 0), xlrd.XL_CELL_NUMBER)

        # text with a comma, quotes and characters beyond Latin-1; a line break
        self.assertEqual(sh.cell(1, 1).value, ODD)
        self.assertEqual(sh.cell_type(1, 1), xlrd.XL_CELL_TEXT)
        self.assertEqual(sh.cell(3, 1).value, "line1\nline2")

        # dates and times are date cells
        self.assertEqual(sh.cell_type(1, 3), xlrd.XL_CELL_DATE)
        self.assertEqual(xlrd.xldate_as_tuple(sh.cell(1, 3).value, wb.datemode), (2014, 3, 7, 21, 5, 9))
        self.assertAlmostEqual(sh.cell(2, 3).value, serial(datetime.datetime(2000, 1, 1, 0, 0, 0, 500000)),
                               delta=1e-9)
        self.assertEqual(sh.cell_type(1, 4), xlrd.XL_CELL_DATE)
        self.assertEqual(xlrd.xldate_as_tuple(sh.cell(1, 4).value, wb.datemode), (2014, 3, 7, 0, 0, 0))
        self.assertEqual(sh.cell_type(1, 5), xlrd.XL_CELL_DATE)
        self.assertEqual(xlrd.xldate_as_tuple(sh.cell(1, 5).value, wb.datemode), (0, 0, 0, 9, 5, 9))
        # a date Excel cannot hold (before March 1900) stays readable as text
        self.assertEqual(sh.cell(3, 4).value, "1899-12-31")

        self.assertEqual(sh.cell_type(1, 6), xlrd.XL_CELL_BOOLEAN)
        self.assertEqual((sh.cell(1, 6).value, sh.cell(2, 6).value), (1, 0))
        self.assertEqual(sh.cell(3, 7).value, "0x01AB")
        self.assertEqual(sh.cell(2, 7).value, "plain")

        # nulls are empty cells
        for r, c in ((1, 7), (2, 1), (2, 4), (2, 5), (3, 3), (3, 6)):
            self.assertEqual(sh.cell_type(r, c), xlrd.XL_CELL_EMPTY, (r, c))

    def test_banded_header(self):
        wb = book("banded.xls", formatting_info=True)
        sh = wb.sheet_by_name("Blocking")
        self.assertEqual(sh.nrows, 4)
        self.assertEqual(sh.row_values(0), ["Session", "", "I/O", "", "", ""])
        self.assertEqual(sh.row_values(1), ["SPID", "Login", "Reads", "Writes", "Status", "Missing"])
        self.assertEqual(sh.row_values(2), [51.0, "sa", 10.0, 20.0, "running", ""])
        self.assertEqual(sorted(sh.merged_cells), [(0, 1, 0, 2), (0, 1, 2, 4)])
        # band and column captions are bold
        for r, c in ((0, 0), (1, 4)):
            font = wb.font_list[wb.xf_list[sh.cell_xf_index(r, c)].font_index]
            self.assertEqual((font.weight, font.bold), (700, 1), (r, c))
        self.assertEqual(wb.font_list[wb.xf_list[sh.cell_xf_index(2, 0)].font_index].weight, 400)

    def test_long_table_continues_on_a_second_sheet(self):
        wb = book("long.xls")
        self.assertEqual(wb.sheet_names(), ["Long", "Long (2)"])
        first, second = wb.sheet_by_index(0), wb.sheet_by_index(1)
        self.assertEqual(first.nrows, 65536)
        self.assertEqual(second.nrows, 1 + 70000 - 65535)
        self.assertEqual(first.row_values(0)[:4], ["Id", "Value", "When", "Text"])
        self.assertEqual(second.row_values(0), first.row_values(0))
        start = datetime.datetime(2014, 3, 7, 0, 0, 0, 250000)
        for sheet, row, i in ((first, 1, 0), (first, 65535, 65534), (second, 1, 65535), (second, 4465, 69999)):
            values = sheet.row_values(row)
            self.assertEqual(values[0], i)
            self.assertEqual(values[1], i + 0.123456789)
            self.assertAlmostEqual(values[2], serial(start + datetime.timedelta(seconds=i)), delta=1e-9)
            self.assertEqual(values[3], "row %d" % i)
            self.assertEqual(values[4:], [i / 7.0 + c for c in range(4, 12)])
        ids = [v for s in (first, second) for v in s.col_values(0, 1)]
        self.assertEqual(ids, [float(i) for i in range(70000)])

    def test_long_banded_table_keeps_every_row_across_sheets(self):
        wb = book("longbanded.xls", formatting_info=True)
        self.assertEqual(wb.sheet_names(), ["Long", "Long (2)"])
        first, second = wb.sheet_by_index(0), wb.sheet_by_index(1)
        # Each sheet repeats the band row and the caption row above its share of the data.
        self.assertEqual(first.nrows, 65536)
        self.assertEqual(second.nrows, 2 + 65540 - 65534)
        for sheet in (first, second):
            self.assertEqual(sheet.row_values(0)[:3], ["Key", "", "Rest"])
            self.assertEqual(sheet.row_values(1)[:4], ["Id", "Value", "When", "Text"])
            self.assertEqual(sorted(sheet.merged_cells), [(0, 1, 0, 2), (0, 1, 2, 12)])
        ids = [v for s in (first, second) for v in s.col_values(0, 2)]
        self.assertEqual(ids, [float(i) for i in range(65540)])

    def test_shared_strings_across_records(self):
        sh = book("strings.xls").sheet_by_name("Strings")
        self.assertEqual(sh.nrows, 3001)
        self.assertEqual(sh.col_values(0, 1), [string_at(i) for i in range(3000)])
        self.assertEqual(sh.col_values(1, 1), [string_at(i % 10) for i in range(3000)])

    def number_format(self, wb, sh, r, c):
        return wb.format_map[wb.xf_list[sh.cell_xf_index(r, c)].format_key].format_str

    def test_grid_as_shown(self):
        # sorted by size, largest first; the hidden "Note" is not saved
        wb = book("grid.xls", formatting_info=True)
        sh = wb.sheet_by_name("Grid")
        self.assertEqual(sh.row_values(0), ["Table", "", "Size", ""])
        self.assertEqual(sh.row_values(1), ["Name", "Type", "Size (mb)", "# rows"])
        self.assertEqual(sh.col_values(0, 2), ["b", "a", "c"])
        self.assertEqual(sh.col_values(2, 2), [2048.0, 12.5, 0.25])
        self.assertEqual(sh.col_values(3, 2), [1234567.0, 3.0, 70.0])
        self.assertEqual(sorted(sh.merged_cells), [(0, 1, 0, 2), (0, 1, 2, 4)])
        # numbers keep the grid's formats: 2,048.00 and 1,234,567
        for r in (2, 3, 4):
            self.assertEqual(sh.cell_type(r, 2), xlrd.XL_CELL_NUMBER)
            self.assertEqual(self.number_format(wb, sh, r, 2), "#,##0.00")
            self.assertEqual(self.number_format(wb, sh, r, 3), "#,##0")
        self.assertEqual(self.number_format(wb, sh, 2, 1), "General")

    def test_grid_grouped_as_shown(self):
        # grouped by type, each group under its heading, sorted within; "Name" hidden
        sh = book("grouped.xls").sheet_by_name("Grid")
        self.assertEqual(sh.row_values(1), ["Type", "Size (mb)", "# rows"])
        self.assertEqual([sh.row_values(r) for r in range(2, sh.nrows)],
                         [["Type: HEAP (2)", "", ""], ["HEAP", 2048.0, 1234567.0], ["HEAP", 0.25, 70.0],
                          ["Type: CLUSTERED (1)", "", ""], ["CLUSTERED", 12.5, 3.0]])

    def test_one_sheet_per_table(self):
        wb = book("two.xls")
        self.assertEqual(wb.sheet_names(), ["Blocking", "Plain"])
        self.assertEqual(wb.sheet_by_index(1).cell(1, 1).value, ODD)


class Csv(unittest.TestCase):
    def test_read_by_csv_module(self):
        with open(os.path.join(FOLDER, "plain.CSV"), "rb") as f:
            raw = f.read()
        self.assertFalse(raw.startswith(b"\xef\xbb\xbf"))
        self.assertTrue(raw.startswith(b'"Id","Name","Amount","When","Day","Time","Flag","Note"\r\n'))
        self.assertTrue(raw.endswith(b"\r\n"))
        self.assertEqual(raw.count(b"\r\n"), 4)
        with open(os.path.join(FOLDER, "plain.CSV"), newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], ["Id", "Name", "Amount", "When", "Day", "Time", "Flag", "Note"])
        self.assertEqual(rows[1], ["1", ODD, "12.5", "2014-03-07 21:05:09", "2014-03-07", "09:05:09", "1", ""])
        self.assertEqual(rows[2], ["-70000", "", "0.1", "2000-01-01 00:00:00.500", "", "", "0", "plain"])
        self.assertEqual(rows[3], ["123456789012", "line1\nline2", "3.14159", "", "1899-12-31", "23:59:59", "",
                                   "0x01AB"])
        self.assertEqual(datetime.datetime.fromisoformat(rows[2][3]),
                         datetime.datetime(2000, 1, 1, 0, 0, 0, 500000))
        # text is quoted, numbers and dates are not
        self.assertIn(b'1,"Smith, ""Jr."" ', raw)
        self.assertIn(b',12.5,2014-03-07 21:05:09,', raw)

    def test_numbers_read_back_exactly(self):
        with open(os.path.join(FOLDER, "long.CSV"), newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.assertEqual(len(rows), 5001)
        start = datetime.datetime(2014, 3, 7, 0, 0, 0, 250000)
        for i, row in enumerate(rows[1:]):
            self.assertEqual(int(row[0]), i)
            self.assertEqual(float(row[1]), i + 0.123456789)
            self.assertEqual(datetime.datetime.fromisoformat(row[2]), start + datetime.timedelta(seconds=i))
            self.assertEqual([float(v) for v in row[4:]], [i / 7.0 + c for c in range(4, 12)])


if __name__ == "__main__":
    FIXTURES = sys.argv.pop(1)
    with tempfile.TemporaryDirectory() as folder:
        FOLDER = folder
        subprocess.run([FIXTURES, folder], check=True)
        unittest.main(verbosity=2)
