// Display objects made in code for the query tests, and a byte image of an object's content to show
// that a query left it as it was.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "xov/xov_object.hpp"

struct XovTestObject {
  XovObject* o = nullptr;
  XovTestObject() { EXPECT_EQ(xov_NewInterface(&o), 0); }
  ~XovTestObject() { xov_FreeInterface(&o); }
  XovTestObject(const XovTestObject&) = delete;
  XovTestObject& operator=(const XovTestObject&) = delete;

  // Vertices at xyz (3 doubles each), vertex i with reference 10 + i.
  void vertices(const std::vector<double>& xyz) {
    const int n = static_cast<int>(xyz.size() / 3);
    o->Crd = static_cast<double*>(std::calloc(3 * (n + 1), sizeof(double)));
    o->Ref[XovVertex] = static_cast<int*>(std::calloc(n + 1, sizeof(int)));
    for (int i = 0; i < 3 * n; ++i) o->Crd[3 + i] = xyz[i];
    for (int i = 1; i <= n; ++i) o->Ref[XovVertex][i] = 10 + i;
    o->Nbr[XovVertex] = n;
    o->Dim = 3;
  }
  // Entities of code `type` with the given nodes (xov_Typ2Siz of them per entity), entity i with
  // reference 100 * type + i.
  void elements(int type, const std::vector<int>& nodes) {
    const int k = xov_Typ2Siz(type, nullptr);
    const int n = static_cast<int>(nodes.size()) / k;
    std::free(o->Nod[type]);
    std::free(o->Ref[type]);
    o->Nod[type] = static_cast<int*>(std::calloc(static_cast<std::size_t>(k) * (n + 1), sizeof(int)));
    o->Ref[type] = static_cast<int*>(std::calloc(n + 1, sizeof(int)));
    std::memcpy(o->Nod[type] + k, nodes.data(), nodes.size() * sizeof(int));
    for (int i = 1; i <= n; ++i) o->Ref[type][i] = 100 * type + i;
    o->Nbr[type] = n;
  }
  // `count` entities of code `type` whose node p of entity i is 1000 i + p + 1.
  void numbered(int type, int count) {
    const int k = xov_Typ2Siz(type, nullptr);
    std::vector<int> nodes;
    for (int i = 1; i <= count; ++i)
      for (int p = 0; p < k; ++p) nodes.push_back(1000 * i + p + 1);
    elements(type, nodes);
  }
};

// The object's fields and the content of every array it holds, as bytes.
inline std::vector<unsigned char> xov_image(const XovObject* o) {
  std::vector<unsigned char> b(reinterpret_cast<const unsigned char*>(o),
                               reinterpret_cast<const unsigned char*>(o) + sizeof *o);
  const auto add = [&](const void* p, std::size_t bytes) {
    if (p) b.insert(b.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + bytes);
  };
  const std::size_t nv = static_cast<std::size_t>(o->Nbr[XovVertex]) + 1;
  add(o->Crd, 3 * nv * sizeof(double));
  add(o->FltCrd, 3 * nv * sizeof(float));
  add(o->Nor, 3 * (static_cast<std::size_t>(o->NbrNor) + 1) * sizeof(float));
  for (int t = 1; t < kXovKinds; ++t) {
    const std::size_t n = static_cast<std::size_t>(o->Nbr[t]) + 1;
    const int k = t <= 2 ? 1 : xov_Typ2Siz(t, nullptr);
    add(o->Nod[t], n * k * sizeof(int));
    add(o->Ref[t], n * sizeof(int));
  }
  return b;
}
