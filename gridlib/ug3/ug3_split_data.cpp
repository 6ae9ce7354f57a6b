// The process-wide store of split hexahedron faces and the version record of the 3-D grid layer.
#include <cstring>
#include <initializer_list>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3_edit.hpp"

namespace ug3_split_store {

// The one store: the count and the three arrays, owned here from save to free.
struct SplitStore {
  int nsplit = 0;
  int* ielc8isplit = nullptr;
  int* ielc8fisplit = nullptr;
  int* inisplit = nullptr;
};
SplitStore store;

}  // namespace ug3_split_store

using ug3_split_store::store;

void ug3_save_split_data(int nsplit, int* ielc8isplit, int* ielc8fisplit, int* inisplit) {
  // the arrays replaced are freed, unless they are the ones handed in again
  if (store.ielc8isplit != ielc8isplit) ug_free(store.ielc8isplit);
  if (store.ielc8fisplit != ielc8fisplit) ug_free(store.ielc8fisplit);
  if (store.inisplit != inisplit) ug_free(store.inisplit);
  store = {nsplit, ielc8isplit, ielc8fisplit, inisplit};
}

void ug3_get_split_data(int* nsplit, int** ielc8isplit, int** ielc8fisplit, int** inisplit) {
  *nsplit = store.nsplit;
  *ielc8isplit = store.ielc8isplit;
  *ielc8fisplit = store.ielc8fisplit;
  *inisplit = store.inisplit;
}

int ug3_free_split_data() {
  ug_free(store.ielc8isplit);
  ug_free(store.ielc8fisplit);
  ug_free(store.inisplit);
  store = {};
  return 0;
}

void ug3_split_data_reset() { ug3_free_split_data(); }

void ug3_version(char* first, char* second, char* compile_date, char* version) {
  for (char* b : {first, second, compile_date, version}) std::memset(b, 0, 41);
  std::strcpy(compile_date, "12/28/26 @ 04:30AM");
  std::strcpy(version, "1.0.0");
}
