// Recalculation: the table's RecalcList and the passes over it.
//
// A table keeps no dependency graph. Every formula that can change without being edited (it reads
// cells or its own position, or is volatile) has one node on currentTable's recalcList; a pass
// evaluates each listed formula once, in list order. A formula is current in a pass when its
// flags byte is 0 or its FORMULA_PARITY equals the table's recalcParity (flipped by every pass).
// A formula that reads a formula not yet current is put aside (the deferral, at most
// RECALC_DEFERRAL_BUDGET per pass) and tried again right after the formula it waited for is
// computed, so that a chain stored in any order (top-down as a load or a paste stores it, or
// shuffled) is computed in one sweep with one deferral per formula at most. A formula is tried
// again so once per sweep: stopped again (a range over cells still to be computed), it waits for
// the next sweep, so that a pass evaluates no formula more than twice per sweep. Put-aside
// formulas still waiting when a sweep ends are swept again, and a sweep that computes nothing
// marks every one of them FE_CIRCULAR. The list is then rebuilt in computation order (the
// computed cells, then the circular ones), so the next pass defers nothing. A pass that computes nothing and
// finds no circle leaves the list empty (every node it met was dropped).
//
// RecalcListNode: names a cell, not a record, so it stays valid when the cell's record is
// replaced or moved; carved from slabs of the table's recalcListHeap.
//
// The list is doubly linked between passes, with its last node kept, so that a new formula joins
// its end (entry order) in constant time, and a cell-to-node index of the table (recalcIndex, in
// recalcListHeap: a direct table by row and column) finds a cell's node, so that a formula leaves
// the list in constant time whatever its place; a cell has one node at most.
//
// Invariants (CheckRecalcList): every node lies in a slab of recalcListHeap, names a cell inside the table,
// is the one node the index gives for its cell, and links back to the node before it; the chain
// ends (no cycle) at the kept last node, and the index holds the list's nodes and no other.
#pragma once

#include <cstdint>

#include "formula/code.h"

// The first three fields are the layout the reference adjustment walks (RecalcNodeLayout of
// formula/refadjust.h): keep them first and in this order.
struct RecalcListNode {
  RecalcListNode* next;       // the next node of the list (of a put-aside formula: the next waiter)
  std::int16_t column, row;   // 1-based
  std::uint8_t state;         // during a pass: waiting, computed or dropped; 0 between passes
  std::uint8_t retried;       // during a pass: tried again once in this sweep already; 0 between
  RecalcListNode* aside;      // during a pass: the next put-aside node
  RecalcListNode* previous;   // between passes: the node before (null for the head)
  RecalcListNode* waiters;    // during a pass: the put-aside formulas waiting for this one
};

inline constexpr long RECALC_DEFERRAL_BUDGET = 999999;

// The calls on the DDE link table that registration makes for external references; installed
// by data exchange. Without hooks external references keep no reference counts.
struct RecalcLinkHooks {
  // Adds one reference to the item.
  void (*addReference)(const LinkIndex& index) = nullptr;
  // While a file is being read: reads the link's saved value from the file and finds or creates
  // the link with it and one reference (writing the index into the token); 1 when that succeeded.
  int (*readSavedLink)(std::uint8_t* token) = nullptr;
  // Releases one reference (with the link table's warning unless an undo step is restored);
  // 0 when the release failed.
  int (*releaseReference)(const LinkIndex& index) = nullptr;
  // True while a file is being read (linkBlockPosition is not 0).
  bool (*readingFile)() = nullptr;
};
void SetRecalcLinkHooks(const RecalcLinkHooks& hooks);

struct RecalcStats {
  long deferrals = 0;  // of the last pass
  long sweeps = 0;     // of the last pass
  long evaluations = 0;
};
extern RecalcStats recalcStats;  // written by RecalcTable; for tests and benchmarks

// Called by the cell store whenever a formula record is stored in (storing 1) or removed from
// (storing 0) the cell at (column, row). With FORMULA_RESTORING set (the evaluator stores a longer
// text result) nothing happens but that storing clears the bit. Otherwise the external references
// gain (storing) or lose (removing) a reference, and the cell joins or leaves the list. 1, or 0
// when a link release failed.
int RegisterFormula(std::uint8_t* record, int storing, std::int16_t column, std::int16_t row);

// Puts the formula of (column, row) at the end of the list with FORMULA_PARITY set to the
// table's parity, so that formulas stored in the order they read each other (a load, a paste,
// a sheet typed top-down) are computed in that order without deferral; nothing for a constant
// formula (no references, not volatile: computed once when entered) or when no node or index
// slot can be had (an out-of-memory Throw of the heap leaves the list as it was). A node the
// cell still has moves to the end.
void AddToRecalcList(std::uint8_t* record, std::int16_t column, std::int16_t row);
// Takes the node of (column, row) off the list and frees it, in constant time; nothing without
// node. `record` is the formula leaving the cell.
void RemoveFromRecalcList(const std::uint8_t* record, std::int16_t column, std::int16_t row);
// Gives back a node the reference adjustment has unlinked (it is not freed on its own: nodes come
// from the index's slabs); RebuildRecalcIndex follows.
void ReleaseRecalcNode(void* node);
// After nodes were renumbered or unlinked in place (formula/refadjust.h): relinks every node to
// the one before it and indexes the list again. The slots of rows or columns that had none are
// made here without a Throw (a failure stays the heap's to report); when they cannot be had the
// index goes unindexed and a cell's node is found by walking the list until the list empties.
void RebuildRecalcIndex();

// One recalculation pass of currentTable: tells the tag manager (also with automatic
// recalculation off), then, with autoRecalc on and a non-empty list, shows status text 224,
// sets today and now, flips the parity and evaluates every listed formula. 1 when any formula's
// result or error changed (its FORMULA_CHANGED is then set), else 0.
int RecalcTable();

// What a typed entry does with a compiled formula: stores it in the cell (registering it) and
// computes it once. 1, or 0 when the cell could not take it (the links the compile entered are
// then released again).
int StoreFormulaEntry(std::int16_t column, std::int16_t row, const std::uint8_t* record);

// The status text shown during a pass.
inline constexpr std::uint16_t IDS_STATUS_RECALC = 224;

// The number of nodes on currentTable's list.
int CountRecalcList();
// Null when the list's invariants hold, else a static text naming the first broken one.
const char* CheckRecalcList();
