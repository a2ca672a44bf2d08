# Makes the hand-made fixtures inline.xlsx and lines.ods of the workbook converter tests
# (python3 make_fixtures.py, in this folder).
import zipfile
ns='xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
def sheet(data): return f'<?xml version="1.0" encoding="UTF-8"?>\n<worksheet {ns}><sheetData>{data}</sheetData></worksheet>'
s1=sheet('<row r="1"><c r="A1" t="inlineStr"><is><t>alpha</t></is></c>'
 '<c r="B1" t="inlineStr"><is><r><t>be</t></r><r><rPr><b/></rPr><t xml:space="preserve">ta </t></r><rPh sb="0" eb="1"><t>x</t></rPh></is></c>'
 '<c t="inlineStr"><is><t>gamma</t></is></c></row>'
 '<row><c r="A2"><v>5</v></c><c r="B2" t="inlineStr"><is><t>&lt;&amp;&gt; \xc3\xa9</t></is></c></row>'
 '<row r="5"><c t="inlineStr"><is><t>five</t></is></c></row>')
s2=sheet('<row r="1"><c r="A1" t="inlineStr"><is><t>other sheet</t></is></c></row>')
ct='''<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/book/wb.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/book/sheets/second.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/book/sheets/first.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>'''
rels='''<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="book/wb.xml"/></Relationships>'''
wb=f'''<?xml version="1.0" encoding="UTF-8"?>
<workbook {ns}><sheets><sheet name="First" sheetId="1" r:id="rId7"/><sheet name="Second" sheetId="2" r:id="rId3"/></sheets></workbook>'''
wbrels='''<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="sheets/second.xml"/><Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="sheets/first.xml"/></Relationships>'''
with zipfile.ZipFile('inline.xlsx','w',zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml',ct); z.writestr('_rels/.rels',rels); z.writestr('book/wb.xml',wb)
    z.writestr('book/_rels/wb.xml.rels',wbrels); z.writestr('book/sheets/first.xml',s1.encode('latin-1').decode('utf-8')); z.writestr('book/sheets/second.xml',s2)
T='xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"'
content=f'''<?xml version="1.0" encoding="UTF-8"?>
<office:document-content {T} office:version="1.2"><office:body><office:spreadsheet>
<table:table table:name="First">
<table:table-row><table:table-cell office:value-type="string"><text:p>one</text:p><text:p>two</text:p></table:table-cell><table:table-cell table:number-columns-repeated="2" office:value-type="string"><text:p>a<text:tab/>b<text:line-break/>c</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="7"><text:p>7</text:p></table:table-cell></table:table-row>
<table:table-row table:number-rows-repeated="2"><table:table-cell/><table:table-cell office:value-type="string"><text:p>x<text:s text:c="3"/>y</text:p><text:p><text:span>z</text:span></text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell/><table:table-cell office:value-type="string"><office:annotation><text:p>note</text:p></office:annotation><text:p>p1</text:p><text:p>p2</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>single</text:p></table:table-cell></table:table-row>
</table:table>
<table:table table:name="Second"><table:table-row><table:table-cell office:value-type="string"><text:p>other</text:p><text:p>table</text:p></table:table-cell></table:table-row></table:table>
</office:spreadsheet></office:body></office:document-content>'''
manifest='''<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2"><manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/><manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>'''
with zipfile.ZipFile('lines.ods','w',zipfile.ZIP_DEFLATED) as z:
    z.writestr(zipfile.ZipInfo('mimetype'),'application/vnd.oasis.opendocument.spreadsheet',compress_type=zipfile.ZIP_STORED)
    z.writestr('META-INF/manifest.xml',manifest); z.writestr('content.xml',content)
