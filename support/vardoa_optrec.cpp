/*
 * Sets up, duplicates and releases the option record Parser, whose texts, id lists and per-field
 * value lists are separate heap blocks. The two ways of copying expect different destinations:
 * vardoa_CloneParser overwrites the destination whole and then duplicates the blocks that
 * each_block lists, while vardoa_CopyParser works on a record already in use and transfers chosen
 * options and texts. The field lists are loops over pointers to members, so a new heap field has
 * to be entered both in vardoa_FreeParser and in each_block.
 */
#include "support/vardoa_optrec.hpp"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "support/fatal.hpp"

// The copy is a malloc block with room for the terminator: "abc" takes 4 bytes, and an empty text
// gives a block of one byte, not null. Null comes back both for a null text and for a failed
// allocation, so a caller that must tell them apart tests s first, as vardoa_CopyParser does.
char* vardoa_copyText(const char* s) {
  if (!s) return nullptr;
  const std::size_t n = std::strlen(s);
  char* c = static_cast<char*>(std::malloc(n + 1));
  if (c) std::memcpy(c, s, n + 1);
  return c;
}

namespace {
using Text = char* Parser::*;
using IntList = int32_t* Parser::*;
using RealList = double* Parser::*;
using Count = int32_t Parser::*;
}  // namespace

// The start values go over the record without releasing anything, so a record that already holds
// blocks has to pass through vardoa_FreeParser first. Fields not set below keep what Parser{}
// gives them.
void vardoa_IniParser(Parser* P) {
  if (!P) return;
  *P = Parser{};
  // self holds the record's own address and has to be set for each record made, here and in
  // vardoa_CloneParser; a plain copy would still point to its source.
  P->self = P;
  P->imem = -1;
  P->gmem = -1.0;
  P->lineRidges = 1;
  P->surfRidges = 1;
  P->ridgeTol = 160.0;
  P->surf = 3;
  P->cfac = 1.0;
  P->cfacAniso = 1.0;
  P->vol = 1;
  P->swap = 1;
  P->nunit = 1;
  P->tunit = 0.94;
  P->blOptim = 1;
  P->blSwap = 1;
  P->blUpdateNormal = 1;
  P->blNormalSmoothing = 1;
  P->checkSurfEps = 1e-12;
  P->hmax = 1e30;
  P->hmin = 0.0;
  P->rmax = -1.0;
  P->htarMode = 1;
  P->hnor = -1.0;
  P->htar = -1.0;
  P->hgrad = -1.0;
  P->complexity = -1.0;
  P->err = -1.0;
  P->hessMethod = 1;
  P->bdryHess = 1;
  P->cmax = -1.0;
  P->lpNorm = 0.0;
  P->geoapp = 0.8;
  P->geotol = -1.0;
  P->geodev = -1.0;
  P->anisotropic = 1;
  P->verbosity = 1;
  P->smoothing = 1;
  P->blCut = -1.0;
  P->blData[0] = '\0';
  P->blInitialSpacing = -1.0;
  P->blGrowFactor = -1.0;
  P->blAccFactor = 1.0;
  P->blMaxFactor = -1.0;
  P->blGrad = -1.0;
  P->qUnchkVolSmoothing = -1.0;
  P->qTolquaSmoothing = -1.0;
  P->qUnchkSwap = -1.0;
  P->qUnchkSurfSmoothing = -1.0;
  P->qUnchkSurfSwap = -1.0;
  P->qSwapStrategy = 2;
  P->qVolSmoothing = 1;
  P->qVolSwap = 1;
  P->vold = 1;
  P->steiner = 2;
  P->hstrict = 1;
  P->pthread = 1;
  P->cubicProjection = 1;
  P->useTetRef = 1;
  P->surfMet = 1;
  P->split = 1;
  P->gather = 1;
  P->itfRef = -1;
  P->splitMethod = -1;
  P->discardHessianYplus = -1.0;
  P->yplus = -1.0;
  P->droppedWarnings = 0;
  P->warningsCapacity = kWarningsRoom;
  // If this allocation fails, warningsCapacity still reads kWarningsRoom, so the pointer has to be
  // tested before the capacity is used, as each_block does.
  P->warnings = static_cast<char*>(std::malloc(kWarningsRoom));
  if (P->warnings) P->warnings[0] = '\0';
}

void vardoa_FreeParser(Parser* P) {
  if (!P) return;
  for (Text t : {&Parser::in, &Parser::back, &Parser::out, &Parser::met, &Parser::dir, &Parser::cad,
                 &Parser::hooks, &Parser::inNamed, &Parser::extraName3, &Parser::sol, &Parser::itp,
                 &Parser::insert, &Parser::metFrom, &Parser::logfile, &Parser::source, &Parser::dist,
                 &Parser::periodicSurf, &Parser::periodicLine, &Parser::ucad, &Parser::warnings})
    vardoa_releaseBlock(P->*t);
  // Only the blocks are handled: the counts that go with these lists keep their numbers, so after
  // the release a count no longer tells that a list is there.
  for (IntList l : {&Parser::hybridDomnIds, &Parser::adapDomnIds, &Parser::adapSurfIds, &Parser::adapLineIds,
                    &Parser::keepDomnIds, &Parser::keepSurfIds, &Parser::keepLineIds, &Parser::blSurfIds,
                    &Parser::blLineIds, &Parser::blSymIds, &Parser::discardHessianDomnIds, &Parser::blendDomnIds,
                    &Parser::recoverSurfIds, &Parser::geoappSurfIds, &Parser::activeFields})
    vardoa_releaseBlock(P->*l);
  for (RealList l : {&Parser::normalizeFields, &Parser::errorFields, &Parser::complexityFields,
                     &Parser::hminFields, &Parser::hmaxFields, &Parser::rmaxFields, &Parser::lpFields})
    vardoa_releaseBlock(P->*l);
  P->self = nullptr;
}

namespace {

// Every heap block of the record with its length in elements (texts: their terminator included).
template <class F>
void each_block(Parser& P, F f) {
  // A heap field left out of this function would stay shared between a clone and its source after
  // the byte copy, and releasing both records would free it twice.
  for (Text t : {&Parser::in, &Parser::back, &Parser::out, &Parser::met, &Parser::dir, &Parser::cad,
                 &Parser::hooks, &Parser::inNamed, &Parser::extraName3, &Parser::sol, &Parser::itp,
                 &Parser::insert, &Parser::metFrom, &Parser::logfile, &Parser::source, &Parser::dist,
                 &Parser::periodicSurf, &Parser::periodicLine, &Parser::ucad})
    f(P.*t, P.*t ? std::strlen(P.*t) + 1 : 0);
  // The warnings buffer is measured by its capacity and not by its text, so that a clone has the
  // same room for further messages as its source.
  f(P.warnings, P.warnings ? std::size_t(P.warningsCapacity) : 0);
  const std::pair<IntList, Count> ints[] = {
      {&Parser::hybridDomnIds, &Parser::hybridDomnIdsCount}, {&Parser::adapDomnIds, &Parser::adapDomnIdsCount},
      {&Parser::adapSurfIds, &Parser::adapSurfIdsCount},     {&Parser::adapLineIds, &Parser::adapLineIdsCount},
      {&Parser::keepDomnIds, &Parser::keepDomnIdsCount},     {&Parser::keepSurfIds, &Parser::keepSurfIdsCount},
      {&Parser::keepLineIds, &Parser::keepLineIdsCount},     {&Parser::blSurfIds, &Parser::blSurfIdsCount},
      {&Parser::blLineIds, &Parser::blLineIdsCount},         {&Parser::blSymIds, &Parser::blSymIdsCount},
      {&Parser::discardHessianDomnIds, &Parser::discardHessianDomnIdsCount},
      {&Parser::blendDomnIds, &Parser::blendDomnIdsCount},   {&Parser::recoverSurfIds, &Parser::recoverSurfIdsCount},
      {&Parser::geoappSurfIds, &Parser::geoappSurfIdsCount}, {&Parser::activeFields, &Parser::activeFieldsCount}};
  // A count of zero or below gives length 0 even when the pointer is set. Lengths are in elements:
  // 3 ids give 3, which vardoa_CloneParser turns into 12 bytes.
  for (const auto& [l, c] : ints) f(P.*l, P.*l ? std::size_t(P.*c > 0 ? P.*c : 0) : 0);
  const std::pair<RealList, Count> reals[] = {
      {&Parser::normalizeFields, &Parser::normalizeFieldsCount}, {&Parser::errorFields, &Parser::errorFieldsCount},
      {&Parser::complexityFields, &Parser::complexityFieldsCount}, {&Parser::hminFields, &Parser::hminFieldsCount},
      {&Parser::hmaxFields, &Parser::hmaxFieldsCount},           {&Parser::rmaxFields, &Parser::rmaxFieldsCount},
      {&Parser::lpFields, &Parser::lpFieldsCount}};
  for (const auto& [l, c] : reals) f(P.*l, P.*l ? std::size_t(P.*c > 0 ? P.*c : 0) : 0);
}

}  // namespace

// Whatever dst held is overwritten without being released, so it must not own blocks when it comes
// in.
void vardoa_CloneParser(Parser* dst, const Parser* src) {
  if (!dst || !src || dst == src) return;
  // From here until the loop below has run, both records point to the same blocks, and dst must
  // not be released.
  std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(Parser));
  dst->self = dst;
  bool failed = false;
  // The block is taken by reference, so the address of the copy lands in the field of dst itself.
  each_block(*dst, [&failed](auto*& block, std::size_t n) {
    using T = std::remove_reference_t<decltype(*block)>;
    if (!block) return;
    // A block of length 0 still gets one byte: malloc(0) may return null, which would be taken for
    // a failure.
    T* copy = static_cast<T*>(std::malloc(n > 0 ? n * sizeof(T) : 1));
    if (!copy) failed = true;
    else if (n > 0) std::memcpy(copy, block, n * sizeof(T));
    // Stored even when it is null, and the remaining blocks are still visited after a failure. dst
    // then holds only copies of its own or null, so the release below cannot reach the blocks of
    // the source.
    block = copy;
  });
  if (failed) {
    vardoa_FreeParser(dst);
    vardoa_memoryexit_();
  }
}

// dst must be an initialised record, since its present texts are compared and replaced. Fields
// named in none of the lists below keep the values dst had.
void vardoa_CopyParser(Parser* dst, const Parser* src) {
  if (!dst || !src || dst == src) return;
  static constexpr int32_t Parser::*ints[] = {
      &Parser::imem, &Parser::fitMemory, &Parser::ignoreSurfRef, &Parser::ignoreNegativeSurf,
      &Parser::ignoreEdges, &Parser::ignoreCorners, &Parser::lineRidges, &Parser::surfRidges,
      &Parser::skipDomainCheck, &Parser::kernelOption1, &Parser::surf, &Parser::bl, &Parser::prepro,
      &Parser::blPrepro, &Parser::vol, &Parser::swap, &Parser::nunit, &Parser::noSort, &Parser::noSurf,
      &Parser::blOptim, &Parser::blSwap, &Parser::blFreeze, &Parser::blMetFreeze,
      &Parser::blUpdateNormal, &Parser::blReport, &Parser::blNormalSmoothing, &Parser::blAngleFreeze,
      &Parser::lineMode, &Parser::checkSurf, &Parser::orientVol, &Parser::hmsh, &Parser::htarMode,
      &Parser::noHopt, &Parser::hgradMap, &Parser::hessMethod, &Parser::bdryHess, &Parser::bdryHessMap,
      &Parser::hessMap, &Parser::anisotropic, &Parser::verbosity, &Parser::fun, &Parser::dirFun,
      &Parser::exactGrad, &Parser::exactHess, &Parser::optimFlags, &Parser::smoothing,
      &Parser::blMaxLayer, &Parser::blFixedLayer, &Parser::blHybrid, &Parser::qReinsert,
      &Parser::qSwapStrategy, &Parser::qVolSmoothing, &Parser::qVolSwap, &Parser::qSurfSmoothing,
      &Parser::qSurfSwap, &Parser::domn, &Parser::nrun, &Parser::ucadLoaded, &Parser::gen, &Parser::pk,
      &Parser::vold, &Parser::snew, &Parser::steiner, &Parser::hstrict, &Parser::testMode,
      &Parser::signal, &Parser::pthread, &Parser::ignoreVol, &Parser::invBack, &Parser::pkGeom,
      &Parser::cubicProjection, &Parser::propagateSurfMetric, &Parser::cart3d, &Parser::empty,
      &Parser::repatch, &Parser::useTetRef, &Parser::surfMet, &Parser::setRefLine, &Parser::sd,
      &Parser::npart, &Parser::nproc, &Parser::parallel, &Parser::mpi, &Parser::split, &Parser::gather,
      &Parser::itfRef, &Parser::numdomLow, &Parser::numdomHigh, &Parser::restartGid,
      &Parser::splitMethod, &Parser::reeb, &Parser::egads, &Parser::oneBody};
  static constexpr double Parser::*reals[] = {
      &Parser::gmem, &Parser::ridgeTol, &Parser::cfac, &Parser::cfacAniso, &Parser::tunit,
      &Parser::checkSurfEps, &Parser::hmax, &Parser::hmin, &Parser::rmax, &Parser::hnor, &Parser::htar,
      &Parser::hgrad, &Parser::complexity, &Parser::err, &Parser::cmax, &Parser::lpNorm, &Parser::geoapp,
      &Parser::geotol, &Parser::geodev, &Parser::blCut, &Parser::blInitialSpacing, &Parser::blGrowFactor,
      &Parser::blAccFactor, &Parser::blMaxFactor, &Parser::blGrad, &Parser::qUnchkVolSmoothing,
      &Parser::qTolquaSmoothing, &Parser::qUnchkSwap, &Parser::qUnchkSurfSmoothing, &Parser::qUnchkSurfSwap};
  // The id and per-field lists are not transferred, and neither are their counts, so a list in dst
  // goes on matching its count.
  for (auto f : ints) dst->*f = src->*f;
  for (auto f : reals) dst->*f = src->*f;

  // At most kBlDataRoom - 1 bytes are taken, which leaves a place for the terminator even when the
  // source fills its array without one.
  const std::size_t n = strnlen(src->blData, kBlDataRoom - 1);
  std::memcpy(dst->blData, src->blData, n);
  dst->blData[n] = '\0';

  for (Text t : {&Parser::in, &Parser::back, &Parser::out, &Parser::met, &Parser::dir, &Parser::cad,
                 &Parser::hooks, &Parser::inNamed, &Parser::extraName3, &Parser::sol, &Parser::itp,
                 &Parser::metFrom, &Parser::logfile, &Parser::source, &Parser::dist, &Parser::periodicSurf,
                 &Parser::periodicLine, &Parser::ucad}) {
    // A text that src does not set leaves the one in dst alone: with out null in src and "a.mesh"
    // in dst, dst keeps "a.mesh".
    if (!(src->*t)) continue;
    // The copy is made before the old text is given up, so a failed allocation costs dst nothing.
    char* c = vardoa_copyText(src->*t);
    if (!c) continue;  // keep what the destination had
    // A destination that shares the text with the source (a copy by value) does not own it.
    if (dst->*t == src->*t)
      dst->*t = c;
    else
      vardoa_replaceBlock(dst->*t, c);
  }
}

