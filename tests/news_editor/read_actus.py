"""Prints the ACTUS sheet of a workbook as JSON, read by openpyxl: an independent reader of what the news
editor wrote. Each row is a list of cell values (dates as ISO text); the number format of each cell comes too."""
import datetime
import json
import sys

import openpyxl


def value(cell):
    v = cell.value
    if isinstance(v, (datetime.datetime, datetime.date)):
        return v.date().isoformat() if isinstance(v, datetime.datetime) else v.isoformat()
    return v


workbook = openpyxl.load_workbook(sys.argv[1])
sheet = workbook["ACTUS"]
rows = [[value(c) for c in row] for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row)]
formats = [[c.number_format for c in row] for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row)]
print(json.dumps({"rows": rows, "formats": formats, "sheets": workbook.sheetnames}, ensure_ascii=False))
