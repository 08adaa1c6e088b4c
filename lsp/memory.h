// How the server's memory goes back to the system: a document's text, its index and the
// message it came in are freed when it closes, and the allocator is asked to give back the
// pages they held rather than keep them for later.
#ifndef FNRENUM_LSP_MEMORY_H
#define FNRENUM_LSP_MEMORY_H

namespace fnrenum::lsp {

// Every block of 128 KiB or more (a document's text, a large message) gets pages of its own,
// given back as soon as it is freed. The allocator's own rule would raise that size each time
// such a block is freed, and then keep the next large document's pages after it closes.
void give_large_blocks_their_own_pages();

// Gives back the free pages the allocator keeps between its blocks.
void give_back_memory();

}  // namespace fnrenum::lsp

#endif
