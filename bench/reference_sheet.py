#!/usr/bin/python3
"""The reference for tallumo-make's printed sheet: COUNT 75-ball cards drawn
with Debian's python3-reportlab in the classic layout, 6 an A4 page (a thin
grid, B I N G O over the columns, the numbers bold and centred, FREE in the
centre, the serial and seed small under each card), without codes.

    reference_sheet.py COUNT OUT.pdf
"""
import random
import sys

from reportlab.lib.pagesizes import A4
from reportlab.lib.units import mm
from reportlab.pdfgen import canvas

count, out = int(sys.argv[1]), sys.argv[2]
seed = 2024
rng = random.Random(seed)
cell, gap, margin = 13.1 * mm, 8 * mm, 10 * mm
width, height = A4
columns, rows = 2, 3
card_w, card_h = 5 * cell, 5.6 * cell + 14 * mm
left = (width - columns * card_w - (columns - 1) * gap) / 2
top = height - (height - rows * card_h - (rows - 1) * gap) / 2

sheet = canvas.Canvas(out, pagesize=A4)
sheet.setLineWidth(0.35 * mm)
for index in range(count):
    slot = index % (columns * rows)
    if index and slot == 0:
        sheet.showPage()
        sheet.setLineWidth(0.35 * mm)
    x = left + (slot % columns) * (card_w + gap)
    y_top = top - (slot // columns) * (card_h + gap)
    grid_top = y_top - 0.6 * cell
    sheet.setFont("Helvetica-Bold", 0.5 * cell)
    for col, letter in enumerate("BINGO"):
        sheet.drawCentredString(x + (col + 0.5) * cell, grid_top + 0.15 * cell, letter)
    for i in range(6):
        sheet.line(x + i * cell, grid_top, x + i * cell, grid_top - 5 * cell)
        sheet.line(x, grid_top - i * cell, x + 5 * cell, grid_top - i * cell)
    for col in range(5):
        numbers = rng.sample(range(15 * col + 1, 15 * col + 16), 5)
        for row in range(5):
            text = "FREE" if (col, row) == (2, 2) else str(numbers[row])
            sheet.setFont("Helvetica-Bold", (0.25 if text == "FREE" else 0.5) * cell)
            sheet.drawCentredString(x + (col + 0.5) * cell,
                                    grid_top - (row + 0.68) * cell, text)
    sheet.setFont("Helvetica-Bold", 4 * mm)
    sheet.drawString(x, grid_top - 5 * cell - 6 * mm, "%04d" % (index + 1))
    sheet.setFont("Helvetica", 2.5 * mm)
    sheet.drawString(x, grid_top - 5 * cell - 10.5 * mm, "75-ball  seed %d" % seed)
sheet.save()
