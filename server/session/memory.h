// How the server's memory goes back to the system: a document's text, its index and the
// messages it came in are freed when it closes, and the allocator is then asked to give back
// the pages it keeps for later, in the middle of its heap as well as at its end.
#ifndef FNRENUM_LSP_MEMORY_H
#define FNRENUM_LSP_MEMORY_H

namespace fnrenum::lsp {

// Gives back the free pages the allocator keeps between its blocks.
void give_back_memory();

}  // namespace fnrenum::lsp

#endif
