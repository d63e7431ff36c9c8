#!/usr/bin/python3
"""Prints what a workbook holds as JSON, for the Excel report's tests.

xlsx_dump.py FILE          every sheet with its frozen panes, merged ranges, row heights, column widths, the cells
                           that hold a value (value, openpyxl's data type, font, fill, alignment, border, number
                           format) and the charts and pictures its drawing places
xlsx_dump.py --rows FILE   only the sheet names with their last row and column, read without loading the cells
"""
import json
import posixpath
import sys
import xml.etree.ElementTree as ET
import zipfile

import openpyxl

NS = {
    "m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "rel": "http://schemas.openxmlformats.org/package/2006/relationships",
    "xdr": "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
    "a": "http://schemas.openxmlformats.org/drawingml/2006/main",
    "c": "http://schemas.openxmlformats.org/drawingml/2006/chart",
}
R_ID = "{%s}id" % NS["r"]


def rgb(color):
    return color.rgb if color is not None and color.type == "rgb" else None


def cell_record(cell):
    font, alignment, border = cell.font, cell.alignment, cell.border
    record = {
        "v": cell.value,
        "t": cell.data_type,
        "bold": bool(font.b),
        "italic": bool(font.i),
        "size": font.sz,
        "font": font.name,
        "color": rgb(font.color),
        "h": alignment.horizontal,
        "valign": alignment.vertical,
        "wrap": bool(alignment.wrap_text),
        "border": border.left.style,
        "border_color": rgb(border.left.color),
        "format": cell.number_format,
    }
    if cell.fill is not None and cell.fill.fill_type == "solid":
        record["fill"] = rgb(cell.fill.fgColor)
    return record


def relationships(archive, part):
    """Relationship id -> (type, target part) of a part."""
    folder, name = posixpath.split(part)
    rels = posixpath.join(folder, "_rels", name + ".rels")
    if rels not in archive.namelist():
        return {}
    out = {}
    for rel in ET.fromstring(archive.read(rels)).findall("rel:Relationship", NS):
        target = rel.get("Target")
        target = target[1:] if target.startswith("/") else posixpath.normpath(posixpath.join(folder, target))
        out[rel.get("Id")] = (rel.get("Type").rsplit("/", 1)[-1], target)
    return out


def refs(element, path):
    found = element.find(path, NS)
    return found.text if found is not None else None


def chart_record(archive, part):
    root = ET.fromstring(archive.read(part))
    chart = root.find("c:chart", NS)
    title = chart.find("c:title", NS)
    plot = chart.find("c:plotArea", NS)
    kinds = [child.tag.split("}")[1] for child in plot if child.tag.endswith("Chart")]
    series = []
    for ser in plot.iter("{%s}ser" % NS["c"]):
        series.append({
            "name": refs(ser, "c:tx/c:strRef/c:f"),
            "categories": refs(ser, "c:cat/c:strRef/c:f") or refs(ser, "c:cat/c:numRef/c:f"),
            "values": refs(ser, "c:val/c:numRef/c:f"),
        })
    axis_titles = ["".join(t.text or "" for t in axis.iter("{%s}t" % NS["a"]))
                   for axis in plot if axis.tag.endswith("Ax") and axis.find("c:title", NS) is not None]
    gap = plot.find(".//c:gapWidth", NS)
    style = root.find("c:style", NS)
    return {
        "title": "".join(t.text or "" for t in title.iter("{%s}t" % NS["a"])) if title is not None else None,
        "kinds": kinds,
        "series": series,
        "axis_titles": axis_titles,
        "legend": chart.find("c:legend", NS) is not None,
        "gap": int(gap.get("val")) if gap is not None else None,
        "style": int(style.get("val")) if style is not None else None,
    }


def drawing_objects(archive, sheet_part):
    """The charts and pictures a sheet's drawing places, with the cell of their top-left corner."""
    charts, pictures = [], []
    for kind, drawing in relationships(archive, sheet_part).values():
        if kind != "drawing":
            continue
        drawing_rels = relationships(archive, drawing)
        for anchor in ET.fromstring(archive.read(drawing)):
            start = anchor.find("xdr:from", NS)
            corner = [int(start.find("xdr:row", NS).text), int(start.find("xdr:col", NS).text)] \
                if start is not None else None
            frame = anchor.find("xdr:graphicFrame", NS)
            picture = anchor.find("xdr:pic", NS)
            if frame is not None:
                chart_id = frame.find(".//c:chart", NS).get(R_ID)
                record = chart_record(archive, drawing_rels[chart_id][1])
                record["at"] = corner
                charts.append(record)
            elif picture is not None:
                ext = picture.find("xdr:spPr/a:xfrm/a:ext", NS)
                blip = picture.find(".//a:blip", NS).get("{%s}embed" % NS["r"])
                pictures.append({"at": corner, "cx": int(ext.get("cx")), "cy": int(ext.get("cy")),
                                 "media": drawing_rels[blip][1]})
    return charts, pictures


def sheet_parts(archive):
    workbook = ET.fromstring(archive.read("xl/workbook.xml"))
    rels = relationships(archive, "xl/workbook.xml")
    return {sheet.get("name"): rels[sheet.get(R_ID)][1] for sheet in workbook.find("m:sheets", NS)}


def dump(path):
    book = openpyxl.load_workbook(path)
    archive = zipfile.ZipFile(path)
    parts = sheet_parts(archive)
    sheets = []
    for ws in book.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is not None:
                    cells[cell.coordinate] = cell_record(cell)
        charts, pictures = drawing_objects(archive, parts[ws.title])
        sheets.append({
            "name": ws.title,
            "freeze": ws.freeze_panes,
            "gridlines": ws.sheet_view.showGridLines,
            # Printing: orientation, whether it fits pages, pages wide (1 when left out, as the format says) and high.
            "print": [ws.page_setup.orientation, bool(ws.sheet_properties.pageSetUpPr.fitToPage),
                      1 if ws.page_setup.fitToWidth is None else ws.page_setup.fitToWidth, ws.page_setup.fitToHeight],
            "merged": sorted(str(r) for r in ws.merged_cells.ranges),
            "heights": {str(k): v.height for k, v in ws.row_dimensions.items() if v.height is not None},
            "widths": {k: v.width for k, v in ws.column_dimensions.items() if v.customWidth},
            "cells": cells,
            "charts": charts,
            "pictures": pictures,
        })
    return {"active": book.active.title, "sheets": sheets}


def rows(path):
    book = openpyxl.load_workbook(path, read_only=True)
    return {"sheets": [{"name": ws.title, "max_row": ws.max_row, "max_column": ws.max_column}
                       for ws in book.worksheets]}


if __name__ == "__main__":
    if sys.argv[1] == "--rows":
        print(json.dumps(rows(sys.argv[2])))
    else:
        print(json.dumps(dump(sys.argv[1]), default=str))
