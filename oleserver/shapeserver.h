// The sample OLE server library (QMXSHAPE): its classes, their names and the settings that make
// it misbehave on purpose, for containers and their tests.
//
// Classes (REG.DAT lines in the generated shape.reg, which names the library by its absolute path):
// - The captioned shape ("QmxShape", user type "Captioned Shape", short "Shape"): a filled
//   rectangle with a caption. IOleObject, IDataObject (CF_METAFILEPICT, CF_TEXT with the caption,
//   "Embed Source", "Object Descriptor"), IViewObject, IPersistStorage (the "CONTENTS" stream),
//   IPersistFile (.SHP files), IOleItemContainer (the shapes of a .SHP file by item name, as link
//   sources). Verb 0 ("&Edit") and OLEIVERB_SHOW/OPEN show a window with the caption in an edit
//   field; typing there changes the shape (data and view changes are sent); closing the window
//   saves through the site (SaveObject) when changed and closes the object (OnClose).
// - The data provider ({8E61A2F0-3C55-11C3-9F3D-6E2A18C4D0B7}, "QmxQuery", user type "Query"):
//   serves the text of a .VKQ file (IPersistFile) as CF_TEXT; a new one shows a window whose edit
//   field is the text; closing it saves through the site and closes.
// - The host chart ("Plexgraph", {5B3C9E10-7A41-11C2-9F3D-6E2A18C4D0B7}, user type "Plexgraph
//   Chart"): a metafile of a small bar chart; .PLX files.
//
// A .SHP file is text: sections "[item name]" each followed by "caption=..." and "color=RRGGBB"
// lines; a file without sections is one shape (item "1"). A .VKQ file is the provider's text.
//
// Settings (WIN.INI section [QmxShape], read when an object is made, 1 = on): "NoMetafile" (no
// CF_METAFILEPICT: GetData and QueryGetData fail for it), "NegativeExtent" (the extent and the
// picture's height are negative), "FailLoad" (IPersistStorage::Load and IPersistFile::Load fail),
// "LateSiteRelease" (Close keeps the client site; the object lets it go only when it is freed).
#pragma once

#include "platform/ole/com.h"

inline constexpr CLSID CLSID_QmxShape{0x3D9A7C40, 0x5B12, 0x11C3, {0x9F, 0x3D, 0x6E, 0x2A, 0x18, 0xC4, 0xD0, 0xB7}};
inline constexpr CLSID CLSID_QmxQuery{0x8E61A2F0, 0x3C55, 0x11C3, {0x9F, 0x3D, 0x6E, 0x2A, 0x18, 0xC4, 0xD0, 0xB7}};
inline constexpr CLSID CLSID_Plexgraph{0x5B3C9E10, 0x7A41, 0x11C2, {0x9F, 0x3D, 0x6E, 0x2A, 0x18, 0xC4, 0xD0, 0xB7}};

inline constexpr char kShapeSettingsSection[] = "QmxShape";
// The caption of a shape's window: "Shape - " and the container's object name.
inline constexpr char kShapeWindowClass[] = "QmxShapeWindow";
// The id of the edit field in a server window.
inline constexpr WORD kShapeCaptionEditId = 100;
