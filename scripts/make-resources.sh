#!/usr/bin/env bash
# Remakes the fonts and pictures under resources/ from Debian packages:
#   fonts-dseg, fonts-osifont, python3-fontforge, imagemagick, fonts-dejavu-core,
#   librsvg2-bin.
# The results are committed, so a build never needs this; run it only to
# change them. Nothing outside resources/ is written.
set -euo pipefail
cd "$(dirname "$0")/.."

out=resources
mkdir -p "$out/fonts" "$out/pictures"

dseg=/usr/share/fonts/truetype/dseg/DSEG7Classic-Bold.ttf
osifont=/usr/share/fonts/truetype/osifont/osifont.ttf
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
for f in "$dseg" "$osifont" "$dejavu" /usr/bin/convert /usr/bin/rsvg-convert; do
  [ -e "$f" ] || { echo "missing $f (apt-get install fonts-dseg fonts-osifont fonts-dejavu-core imagemagick librsvg2-bin)" >&2; exit 1; }
done

# ---- Fonts ------------------------------------------------------------------
# The read-out face is a renamed copy of a seven-segment face under the OFL,
# whose reserved name a modified copy must not carry; the drawing face is a
# renamed copy of a GPL face with the font exception. Debian's python3 sees
# the fontforge module; another python on PATH might not.
/usr/bin/python3 - "$dseg" "$osifont" "$out/fonts" <<'PY'
import sys
import fontforge

dseg, osifont, outdir = sys.argv[1:4]

def rename(font, family, postscript, style, sample=None):
    font.familyname = family
    font.fontname = postscript
    font.fullname = family if style == "Regular" else family + " " + style
    lang = "English (US)"
    names = {
        "Family": family,
        "SubFamily": style,
        "Fullname": font.fullname,
        "PostScriptName": postscript,
        "UniqueID": family + " " + style + " (tns-monitor)",
        "Preferred Family": family,
        "Preferred Styles": style,
        "Compatible Full": font.fullname,
    }
    kept = [n for n in font.sfnt_names if n[1] not in names and n[1] != "Sample Text"]
    font.sfnt_names = tuple(kept) + tuple((lang, k, v) for k, v in names.items())
    if sample:
        font.appendSFNTName(lang, "Sample Text", sample)

# Seven-segment read-outs. The period is drawn into the previous digit's cell
# (zero advance); a locale whose decimal separator is a comma gets the same
# dot, and a missing value's dash gets the middle segment.
f = fontforge.open(dseg)
rename(f, "Digital Readout Thick Upright", "DigitalReadoutThickUpright-Bold", "Bold", "12.3 -4.5")
for target, source in ((0x2C, 0x2E), (0x2014, 0x2D), (0x2212, 0x2D)):
    f.selection.select(("unicode",), source)
    f.copy()
    f.selection.select(("unicode",), target)
    f.paste()
f.generate(outdir + "/Digirtu_.ttf")
f.close()

f = fontforge.open(osifont)
rename(f, "GOST type A", "GOSTtypeA", "Regular")
f.generate(outdir + "/GOST_type_A.ttf")
f.close()
PY

# Licences go with the fonts.
sed -n '/^License: OFL-1.1/,/^$/p' /usr/share/doc/fonts-dseg/copyright \
  | sed -e 's/^License: OFL-1.1$//' -e 's/^ \.$//' -e 's/^ //' >"$out/fonts/Digirtu_.OFL.txt.tmp"
{
  echo "Digirtu_.ttf (family \"Digital Readout Thick Upright\") is a Modified Version of"
  echo "DSEG7 Classic Bold, Copyright 2017-2020 keshikan (http://www.keshikan.net),"
  echo "with Reserved Font Name \"DSEG\". Changes: renamed; comma, em dash and minus sign"
  echo "added as copies of the period and the hyphen. Licensed under the SIL Open Font"
  echo "License 1.1:"
  echo
  cat "$out/fonts/Digirtu_.OFL.txt.tmp"
} >"$out/fonts/Digirtu_.LICENSE.txt"
rm "$out/fonts/Digirtu_.OFL.txt.tmp"
{
  echo "GOST_type_A.ttf (family \"GOST type A\") is a renamed copy of osifont,"
  echo "Copyright 2015-2022 Zefram Cochrane. Licensed under the GNU General Public"
  echo "License version 3 with the font exception below (alternatively LGPL-3 or"
  echo "GPL-2, each with the same exception)."
  echo
  sed -n '/^License: GPL-3-only+FE/,/^$/p' /usr/share/doc/fonts-osifont/copyright \
    | sed -e '1d' -e 's/^ \.$//' -e 's/^ //'
  echo
  cat /usr/share/common-licenses/GPL-3
} >"$out/fonts/GOST_type_A.LICENSE.txt"

# ---- Pictures -----------------------------------------------------------------
# Chart panel: a brushed-steel frame that the chart sits in.
convert -size 210x172 gradient:'#8c97a3'-'#3b4550' \
  \( -size 210x172 xc:none -fill none -stroke '#c9d2db' -strokewidth 1 -draw 'rectangle 1,1 208,170' \) -composite \
  \( -size 210x172 xc:none -fill '#1a1f26' -draw 'rectangle 10,7 201,167' \) -composite \
  -type TrueColor BMP3:"$out/pictures/chart_panel.bmp"

# Chart background: a dark screen with a faint grid (10 columns, 8 rows).
grid=""
for i in $(seq 1 9); do x=$((i * 186 / 10)); grid+="line $x,0 $x,151 "; done
for i in $(seq 1 7); do y=$((i * 152 / 8)); grid+="line 0,$y 185,$y "; done
convert -size 186x152 gradient:'#0d2a22'-'#03100c' \
  -stroke '#1f5546' -strokewidth 1 -draw "$grid" \
  -type TrueColor BMP3:"$out/pictures/chart_back.bmp"

# Logo: a globe thermometer over the maker's name.
convert -size 300x205 gradient:'#f4f7fb'-'#c5d6ea' \
  -fill '#1d4f91' -stroke none -draw 'roundrectangle 20,20 280,120 14,14' \
  -fill '#f4f7fb' -draw 'circle 70,70 70,40' \
  -fill '#d21f1f' -draw 'circle 70,70 70,52' \
  -fill '#f4f7fb' -draw 'roundrectangle 104,62 256,78 8,8' \
  -fill '#d21f1f' -draw 'roundrectangle 104,66 200,74 4,4' \
  -font "$dejavu" -fill '#1d4f91' -pointsize 46 -gravity south -annotate +0+32 'КВЕРН' \
  -font "$dejavu" -fill '#3b4550' -pointsize 14 -gravity south -annotate +0+12 'приборы контроля микроклимата' \
  -quality 92 "$out/pictures/logo.jpg"

# Program icon: a thermometer, 32 x 32 in 16 colours.
convert -size 32x32 xc:'#1d4f91' \
  -fill '#ffffff' -draw 'roundrectangle 12,2 20,24 4,4' -draw 'circle 16,24 16,17' \
  -fill '#d21f1f' -draw 'rectangle 15,10 17,24' -draw 'circle 16,24 16,20' \
  -colors 16 PNG8:"$out/pictures/icon.png"

# Desktop icons: icons/tns-monitor.svg (the same drawing, by hand) at the
# icon theme's usual sizes.
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$out/icons/hicolor/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" "$out/icons/tns-monitor.svg" -o "$out/icons/hicolor/${size}x${size}/tns-monitor.png"
done

echo "resources remade in $out/"
