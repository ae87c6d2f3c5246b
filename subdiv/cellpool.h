// Storage of the cell records. Every record type that uses it (through
// CELL_POOLED in its definition) gets its slots from large blocks instead of
// one system allocation each; new and delete of a record work as usual.
//
// Each type has two arenas. Records made while a subdivision run is open
// (begin_cell_run .. end_cell_run) come from the run arena; end_cell_run
// releases all of them at once, whatever still points at them, and keeps the
// blocks for the next run. Records made outside a run come from the lasting
// arena and live until they are deleted. A deleted record goes to the free
// list of the arena it came from; no block goes back to the system.
#pragma once
#include <cstddef>
#include <new>
#include <type_traits>

struct cell_block;

struct cell_arena {
  cell_block* blocks = nullptr;   // every block of the arena, linked
  cell_block* current = nullptr;  // the block being filled
  char* next = nullptr;           // its first unused slot
  char* end = nullptr;
  char* faulted = nullptr;        // the end of the block's pages already mapped
  void* free_list = nullptr;      // deleted records, linked through their first bytes
  std::size_t slot = 0;           // bytes per record
};

struct cell_pool {
  cell_arena arena[2];  // lasting, run
  cell_pool* next_pool = nullptr;
  bool listed = false;
};

// A slot of the pool's arena for the current scope; NULL when the system has
// no memory for a new block.
void* cell_pool_alloc(cell_pool& pool, std::size_t slot);
void cell_pool_free(void* record);

// Opens a run: records made from now on are released by end_cell_run.
void begin_cell_run();
// Releases every record made since begin_cell_run, of every pooled type.
// Records that hold memory of their own must have been released before.
void end_cell_run();

template <class R>
inline cell_pool cell_pool_of{};

template <class R>
void* cell_new(std::size_t size) noexcept {
  static_assert(std::is_trivially_destructible_v<R>,
                "a pooled record is released without its destructor at the end of a run");
  static_assert(alignof(R) <= 16);
  (void)size;  // always sizeof(R): the records are final
  return cell_pool_alloc(cell_pool_of<R>, (sizeof(R) + 15) / 16 * 16);
}

#define CELL_POOLED(R)                                                          \
  static void* operator new(std::size_t size) {                                 \
    if (void* p = cell_new<R>(size)) return p;                                  \
    throw std::bad_alloc();                                                     \
  }                                                                             \
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { \
    return cell_new<R>(size);                                                   \
  }                                                                             \
  static void operator delete(void* p) { cell_pool_free(p); }
