#!/usr/bin/env python3
"""Writes the sample templates the program ships (collection/install/samples/*.vsk).

Templates keep captions, scripts, reports and pictures in Base64, so the samples are written
from this readable source: change them here and run this script, then rebuild.
"""
import base64
import os
import struct
import sys

def b64(data, indent="      "):
    if isinstance(data, str):
        data = data.encode("utf-8")
    text = base64.b64encode(data).decode("ascii")
    if len(text) <= 76:
        return text
    lines = [text[i:i+76] for i in range(0, len(text), 76)]
    return ("\n" + indent).join(lines)

def icon(paint):
    # 16x16, 32 bits per pixel, bottom-up rows, with an all-opaque AND mask.
    size = 16
    pixels = b""
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = paint(x, y)
            pixels += bytes([b, g, r, a])
    mask = b"\x00" * (4 * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22) + image

def stamp_icon(x, y):
    # a white stamp with a perforated edge around a red picture
    edge = x in (0, 15) or y in (0, 15)
    if edge:
        return (255, 255, 255, 0 if (x + y) % 2 else 255)
    if 3 <= x <= 12 and 3 <= y <= 12:
        return (200, 40, 40, 255)
    return (250, 250, 245, 255)

def card_icon(x, y):
    # an upright card: blue face in a white frame
    if x < 3 or x > 12:
        return (0, 0, 0, 0)
    if x in (3, 12) or y in (0, 15):
        return (60, 60, 60, 255)
    if 5 <= x <= 10 and 2 <= y <= 9:
        return (40, 90, 200, 255)
    return (255, 255, 255, 255)

def attrs(**kw):
    return " ".join('%s="%s"' % (k, v) for k, v in kw.items())

def edit(kind, name, caption, **kw):
    a = {"Type": kind, "Name": name}
    a.update(kw)
    a["Caption"] = b64(caption)
    if kind.lower() == "text" and "Picture" not in a:
        a["Picture"] = ""
    return "          <Edit %s/>" % attrs(**a)

def group(name, caption, height, columns, edits):
    return ("        <Group %s>\n" % attrs(Name=name, Caption=b64(caption), Height=height, Columns=columns, Expanded="True")
            + "\n".join(edits) + "\n        </Group>")

def page(name, caption, groups):
    return ("      <Page %s>\n" % attrs(Name=name, Caption=b64(caption)) + "\n".join(groups) + "\n      </Page>")

def field(name, kind, length=0, **kw):
    a = {"Name": name, "Type": kind, "Length": length}
    a.update(kw)
    return "    <Field %s/>" % attrs(**a)

def listel(name, items):
    return ("  <List Name=\"%s\">\n" % name + "\n".join('    <Item Value="%s"/>' % i for i in items) + "\n  </List>")

def report(name, is_view, language, text):
    return '  <Report %s ReportScript="\n      %s"/>' % (attrs(Name=name, isView=is_view, ScriptLanguage=language), b64(text))

def template(header, collection, pages, table, fields, lists, reports):
    out = ['<?xml version="1.0" encoding="UTF-8"?>']
    h = dict(header)
    icon_b64 = b64(h.pop("Icon"))
    script = b64(h.pop("Script"))
    out.append('<Vesk %s\n      Icon="\n      %s"\n      Script="\n      %s">' % (attrs(**h), icon_b64, script))
    out.append("  <Collection %s>" % attrs(**collection))
    out.extend(pages)
    out.append("  </Collection>")
    out.append('  <Table Name="%s">' % table)
    out.extend(fields)
    out.append("  </Table>")
    out.extend(lists)
    out.extend(reports)
    out.append("</Vesk>")
    return "\n".join(out) + "\n"

def preview(rows, picture, notes):
    lines = [
        "' The record preview: the current record of the collection's table.",
        "Function Html(Name)",
        "  Dim Text",
        "  Text = Koralind.tbl.FieldByName(Name).AsString",
        "  Text = Replace(Text, \"&\", \"&amp;\")",
        "  Text = Replace(Text, \"<\", \"&lt;\")",
        "  Html = Replace(Text, \">\", \"&gt;\")",
        "End Function",
        "<HTML>",
        "<head><style>body { font-family: sans-serif } th { text-align: left; padding-right: 1em }</style></head>",
        "<body>",
        "<h2><%= Html(\"" + rows[0][1] + "\") %></h2>",
        "<img src=\"dbimageresize:" + picture + ",240,240,-1\" align=\"right\">",
        "<table>",
    ]
    for caption, name in rows[1:]:
        lines.append("<tr><th>" + caption + "</th><td><%= Html(\"" + name + "\") %></td></tr>")
    lines += ["</table>", "<p><%= Html(\"" + notes + "\") %></p>", "</body>", "</HTML>"]
    return "\r\n".join(lines) + "\r\n"

stamps_script = "\r\n".join([
    "' Stamps: how the edit page answers its fields.",
    "",
    "' Only a used stamp has a cancellation to describe.",
    "Sub ConditionChange(Sender)",
    "  Cancellation.Enabled = (Condition.Value = \"Used\")",
    "End Sub",
    ""])

stamps = template(
    [("Name", "Stamps"), ("UID", "koralind-stamps"), ("AuthorName", "Koralind"), ("AuthorEmail", ""),
     ("WebLink", ""), ("RequiresScripting", "True"), ("MainCollection", "Stamps"), ("OnlineEnabled", "False"),
     ("Icon", icon(stamp_icon)), ("Script", stamps_script)],
    dict(Name="Stamps", MainTable="Stamps", DefaultGroupedFields="Country", DefaultSortField="Title",
         PreviewPictureField="Picture", PreviewCaptionField="Title"),
    [page("pgStamp", "Stamp", [
        group("grpStamp", "Stamp", 250, 2, [
            edit("Text", "Title", "Title", Field="Title", Column=1),
            edit("Text", "Country", "Country", Field="Country", Column=1, ListName="Countries"),
            edit("UpDown", "Year", "Year of issue", Field="Year", Column=1, Min=1840, Max=2100),
            edit("Money", "FaceValue", "Face value", Field="FaceValue", Column=2),
            edit("Money", "CatalogueValue", "Catalogue value", Field="CatalogueValue", Column=2),
            edit("Date", "Acquired", "Acquired on", Field="Acquired", Column=2),
            edit("Checkbox", "Mounted", "Mounted in the album", Field="Mounted", Column=2),
        ]),
        group("grpCondition", "Condition", 190, 2, [
            edit("RadioGroup", "Condition", "Condition", Field="Condition", Column=1, ListName="Conditions",
                 Height=120, ChangeEvent="ConditionChange"),
            edit("Text", "Cancellation", "Cancellation", Field="Cancellation", Column=2),
            edit("Checklist", "Colours", "Colours", Column=2, ListName="Colours", Height=120),
        ])]),
     page("pgDetails", "Details", [
        group("grpPicture", "Picture and notes", 300, 2, [
            edit("Picture", "Picture", "Picture", Field="Picture", Column=1, Height=260),
            edit("Memo", "Notes", "Notes", Field="Notes", Column=2, Height=260),
        ]),
        group("grpProvenance", "Provenance", 260, 1, [
            edit("Columnlist", "Provenance", "Previous owners", Column=1, Height=150,
                 Column1="Owner", Column2="From", Column3="Until", Column4="", Column5=""),
            edit("URL", "CatalogueLink", "Catalogue page", Field="CatalogueLink", Column=1),
            edit("LinkedFile", "Certificate", "Expert certificate", Field="Certificate", Column=1),
        ])])],
    "Stamps",
    [field("Title", "Text", 80, ColumnWidth=200, ColumnIndex=0),
     field("Country", "Text", 40, ColumnWidth=110, ColumnIndex=1, GroupIndex=0),
     field("Year", "Integer", 0, ColumnWidth=50, ColumnIndex=2),
     field("FaceValue", "Money", 0, ColumnCaption="Face value", ColumnWidth=80, ColumnIndex=3),
     field("CatalogueValue", "Money", 0, ColumnCaption="Catalogue value", ColumnWidth=80, ColumnIndex=4),
     field("Acquired", "Date", 0, ColumnCaption="Acquired on"),
     field("Mounted", "Checkbox", 0),
     field("Condition", "Text", 20),
     field("Cancellation", "Text", 80),
     field("Picture", "Picture", 0),
     field("Notes", "Memo", 0),
     field("CatalogueLink", "Text", 250, ColumnCaption="Catalogue page"),
     field("Certificate", "Text", 250, ColumnCaption="Expert certificate")],
    [listel("Countries", ["Austria", "Belgium", "France", "Germany", "Great Britain", "Italy",
                          "Netherlands", "Switzerland", "United States"]),
     listel("Conditions", ["Mint", "Unused", "Used"]),
     listel("Colours", ["Black", "Blue", "Brown", "Green", "Orange", "Red", "Violet", "Yellow"])],
    [report("Default", "True", "VBScript",
            preview([("Title", "Title"), ("Country", "Country"), ("Year of issue", "Year"),
                               ("Face value", "FaceValue"), ("Condition", "Condition"),
                               ("Cancellation", "Cancellation")], "Picture", "Notes"))])

cards_script = "\r\n".join([
    "' Trading cards: how the edit page answers its fields.",
    "",
    "' Only a graded card has a grade to give.",
    "Sub GradedChange(Sender)",
    "  Grade.Enabled = Graded.Checked",
    "End Sub",
    ""])

cards = template(
    [("Name", "Trading cards"), ("UID", "koralind-trading-cards"), ("AuthorName", "Koralind"),
     ("AuthorEmail", ""), ("WebLink", ""), ("RequiresScripting", "True"), ("MainCollection", "Cards"),
     ("OnlineEnabled", "False"), ("Icon", icon(card_icon)), ("Script", cards_script)],
    dict(Name="Cards", MainTable="TradingCards", DefaultGroupedFields="Sport", DefaultSortField="Player",
         PreviewPictureField="Front", PreviewCaptionField="Player"),
    [page("pgCard", "Card", [
        group("grpCard", "Card", 250, 2, [
            edit("Text", "Player", "Player", Field="Player", Column=1),
            edit("Text", "Team", "Team", Field="Team", Column=1),
            edit("Text", "Manufacturer", "Manufacturer", Field="Manufacturer", Column=1, ListName="Manufacturers"),
            edit("Text", "CardNumber", "Card number", Field="CardNumber", Column=1),
            edit("UpDown", "CardYear", "Year", Field="CardYear", Column=2, Min=1860, Max=2100),
            edit("Checkbox", "Rookie", "Rookie card", Field="Rookie", Column=2),
            edit("Checkbox", "Graded", "Graded", Field="Graded", Column=2, ChangeEvent="GradedChange"),
            edit("UpDown", "Grade", "Grade", Field="Grade", Column=2, Min=1, Max=10),
        ]),
        group("grpSport", "Sport", 170, 2, [
            edit("RadioGroup", "Sport", "Sport", Field="Sport", Column=1, ListName="Sports", Height=140),
            edit("Money", "PricePaid", "Price paid", Field="PricePaid", Column=2),
            edit("Money", "EstimatedValue", "Estimated value", Field="EstimatedValue", Column=2),
            edit("Date", "Bought", "Bought on", Field="Bought", Column=2),
        ])]),
     page("pgPictures", "Pictures", [
        group("grpPictures", "Front and back", 300, 2, [
            edit("Picture", "Front", "Front", Field="Front", Column=1, Height=260),
            edit("Picture", "Back", "Back", Field="Back", Column=2, Height=260),
        ])]),
     page("pgMore", "More", [
        group("grpFeatures", "Features and trades", 330, 2, [
            edit("Checklist", "Features", "Features", Column=1, ListName="Features", Height=140),
            edit("Memo", "Notes", "Notes", Field="Notes", Column=1, Height=140),
            edit("Columnlist", "Trades", "Trades", Column=2, Height=140,
                 Column1="Date", Column2="With", Column3="Given", Column4="Received", Column5=""),
            edit("URL", "PriceGuide", "Price guide", Field="PriceGuide", Column=2),
            edit("LinkedFile", "ScanFile", "Scan file", Field="ScanFile", Column=2),
        ])])],
    "TradingCards",
    [field("Player", "Text", 80, ColumnWidth=180, ColumnIndex=0),
     field("Team", "Text", 60, ColumnWidth=120, ColumnIndex=1),
     field("Sport", "Text", 30, ColumnWidth=90, ColumnIndex=2, GroupIndex=0),
     field("CardYear", "Integer", 0, ColumnCaption="Year", ColumnWidth=50, ColumnIndex=3),
     field("Manufacturer", "Text", 60, ColumnWidth=100),
     field("CardNumber", "Text", 20, ColumnCaption="Card number"),
     field("Rookie", "Checkbox", 0, ColumnCaption="Rookie card"),
     field("Graded", "Checkbox", 0),
     field("Grade", "Integer", 0),
     field("PricePaid", "Money", 0, ColumnCaption="Price paid"),
     field("EstimatedValue", "Money", 0, ColumnCaption="Estimated value", ColumnIndex=4, ColumnWidth=90),
     field("Bought", "Date", 0, ColumnCaption="Bought on"),
     field("Front", "Picture", 0),
     field("Back", "Picture", 0),
     field("Notes", "Memo", 0),
     field("PriceGuide", "Text", 250, ColumnCaption="Price guide"),
     field("ScanFile", "Text", 250, ColumnCaption="Scan file")],
    [listel("Sports", ["Baseball", "Basketball", "Football", "Ice hockey", "Soccer", "Other"]),
     listel("Manufacturers", ["Bowman", "Donruss", "Fleer", "Panini", "Topps", "Upper Deck"]),
     listel("Features", ["Autograph", "Jersey patch", "Serial numbered", "Parallel", "Insert", "Error card"])],
    [report("Default", "True", "VBScript",
            preview([("Player", "Player"), ("Team", "Team"), ("Sport", "Sport"),
                                     ("Year", "CardYear"), ("Manufacturer", "Manufacturer"),
                                     ("Card number", "CardNumber"), ("Grade", "Grade")], "Front", "Notes"))])

here = os.path.dirname(os.path.abspath(__file__))
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "collection", "install", "samples")
open(out + "/stamps.vsk", "w", newline="\n").write(stamps)
open(out + "/trading_cards.vsk", "w", newline="\n").write(cards)
