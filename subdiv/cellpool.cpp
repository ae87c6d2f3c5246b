// Block storage of the cell records.
#include "subdiv/cellpool.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define CELL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define CELL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define CELL_POISON(p, n) ((void)(p), (void)(n))
#define CELL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// A block is aligned to its size, so the block of a record, and from it the
// arena that owns the record, is found from the record's address.
struct alignas(64) cell_block {
  cell_arena* owner;
  cell_block* next;
};

namespace {

constexpr std::size_t block_size = std::size_t(2) << 20;  // mapped lazily: untouched pages cost nothing
constexpr std::size_t block_head = sizeof(cell_block);

cell_pool* all_pools = nullptr;
int run_open = 0;

cell_block* block_of(const void* record) {
  return reinterpret_cast<cell_block*>(reinterpret_cast<std::uintptr_t>(record) &
                                       ~std::uintptr_t(block_size - 1));
}

char* first_slot(cell_block* b) { return reinterpret_cast<char*>(b) + block_head; }
char* block_end(cell_block* b) { return reinterpret_cast<char*>(b) + block_size; }

void start_block(cell_arena& a, cell_block* b) {
  a.current = b;
  a.next = first_slot(b);
  a.end = block_end(b);
  a.faulted = a.next;
}

// Pages of a block are mapped a stretch at a time ahead of the records that
// fill them: one call instead of a page fault for every 4 KB. The stretch
// grows with what the block already holds, so a pool of few records maps
// little that it never uses.
void fault_ahead(cell_arena& a) {
  constexpr std::size_t least = std::size_t(16) << 10, most = std::size_t(256) << 10;
  std::size_t stretch = std::size_t(a.faulted - first_slot(a.current));
  stretch = stretch < least ? least : stretch > most ? most : stretch;
  char* to = a.faulted + stretch;
  if (to > a.end) to = a.end;
  char* from = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(a.faulted) & ~std::uintptr_t(4095));
  madvise(from, std::size_t(to - from), MADV_POPULATE_WRITE);  // only a hint: failure costs the faults
  a.faulted = to;
}

// The next block to fill: one kept from an earlier run, or a new one.
bool next_block(cell_arena& a) {
  if (a.current && a.current->next) {
    start_block(a, a.current->next);
    return true;
  }
  void* raw = ::operator new(block_size, std::align_val_t(block_size), std::nothrow);
  if (!raw) return false;
  // A pool that fills a block fills more: its later blocks are asked for
  // as huge pages (before their first byte is written), one fault each
  // instead of one for every 4 KB. Only a hint: where there are none, the
  // pages are mapped ahead a stretch at a time all the same.
  if (a.current) madvise(raw, block_size, MADV_HUGEPAGE);
  cell_block* b = new (raw) cell_block{&a, nullptr};
  CELL_POISON(first_slot(b), block_size - block_head);
  if (a.current)
    a.current->next = b;
  else
    a.blocks = b;
  start_block(a, b);
  return true;
}

}  // namespace

void* cell_pool_alloc(cell_pool& pool, std::size_t slot) {
  if (!pool.listed) {
    pool.listed = true;
    pool.arena[0].slot = pool.arena[1].slot = slot;
    pool.next_pool = all_pools;
    all_pools = &pool;
  }
  cell_arena& a = pool.arena[run_open];
  if (void* r = a.free_list) {
    CELL_UNPOISON(r, slot);
    a.free_list = *static_cast<void**>(r);
    return r;
  }
  if (std::size_t(a.end - a.next) < slot && !next_block(a)) return nullptr;
  void* r = a.next;
  a.next += slot;
  if (a.next > a.faulted) fault_ahead(a);
  CELL_UNPOISON(r, slot);
  return r;
}

void cell_pool_free(void* record) {
  if (!record) return;
  cell_arena* a = block_of(record)->owner;
  *static_cast<void**>(record) = a->free_list;
  a->free_list = record;
  CELL_POISON(record, a->slot);
}

void begin_cell_run() { run_open = 1; }

void end_cell_run() {
  run_open = 0;
  for (cell_pool* p = all_pools; p; p = p->next_pool) {
    cell_arena& a = p->arena[1];
    a.free_list = nullptr;
    for (cell_block* b = a.blocks; b; b = b->next) CELL_POISON(first_slot(b), block_size - block_head);
    a.current = nullptr;
    a.next = a.end = nullptr;
    if (a.blocks) start_block(a, a.blocks);
  }
}
