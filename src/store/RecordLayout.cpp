#include "store/RecordLayout.h"

#include <new>

namespace btd {

namespace {

template <class T>
krnObj_C* Make(void* block) {
  static_assert(sizeof(T) <= 512, "scratch record of VisitLayoutColumns too small");
  return new (block) T();
}

}  // namespace

// A long log holds one point and one log record per fix: their size is most of the store's memory.
static_assert(sizeof(krnObj_C) == 8, "record header grew");
static_assert(sizeof(krnWayPoint_C) <= 72, "track point grew");
static_assert(sizeof(GPSLog) <= 24, "GPS log record grew");

uint32_t RecordSizeOfLayout(uint8_t layoutKind) {
  switch (layoutKind) {
    case kLayoutTypeD:
      return sizeof(krnType_C);
    case kLayoutTagFile:
      return sizeof(krnTagFile_C);
    case kLayoutValD:
      return sizeof(ValD);
    case kLayoutRelation:
      return sizeof(krnRelation_C);
    case kLayoutVal:
      return sizeof(Val);
    case kLayoutCP:
      return sizeof(ControlPoint);
    case kLayoutPOI:
      return sizeof(krnPOI_C);
    case kLayoutWP:
      return sizeof(krnWayPoint_C);
    case kLayoutLine:
      return sizeof(krnLine_C);
    case kLayoutMap:
      return sizeof(Map);
    case kLayoutPropInt:
      return sizeof(PropInt);
    case kLayoutPropDouble:
      return sizeof(PropDouble);
    case kLayoutPropText:
      return sizeof(PropText);
    case kLayoutVP:
      return sizeof(ViewPoint);
    case kLayoutGPSLog:
      return sizeof(GPSLog);
    case kLayoutVStyle:
      return sizeof(VStyle);
    default:
      return 0;
  }
}

bool IsKnownLayout(uint8_t layoutKind) { return RecordSizeOfLayout(layoutKind) != 0; }

krnObj_C* ConstructRecordOfKind(uint8_t layoutKind, void* block) {
  switch (layoutKind) {
    case kLayoutTypeD:
      return Make<krnType_C>(block);
    case kLayoutTagFile:
      return Make<krnTagFile_C>(block);
    case kLayoutValD:
      return Make<ValD>(block);
    case kLayoutRelation:
      return Make<krnRelation_C>(block);
    case kLayoutVal:
      return Make<Val>(block);
    case kLayoutCP:
      return Make<ControlPoint>(block);
    case kLayoutPOI:
      return Make<krnPOI_C>(block);
    case kLayoutWP:
      return Make<krnWayPoint_C>(block);
    case kLayoutLine:
      return Make<krnLine_C>(block);
    case kLayoutMap:
      return Make<Map>(block);
    case kLayoutPropInt:
      return Make<PropInt>(block);
    case kLayoutPropDouble:
      return Make<PropDouble>(block);
    case kLayoutPropText:
      return Make<PropText>(block);
    case kLayoutVP:
      return Make<ViewPoint>(block);
    case kLayoutGPSLog:
      return Make<GPSLog>(block);
    case kLayoutVStyle:
      return Make<VStyle>(block);
    default:
      return nullptr;
  }
}

krnObj_C* ConstructRecord(uint8_t typeId, uint8_t layoutKind, void* block) {
  // The types that share a layout get their own (data-less) classes.
  if (layoutKind == kLayoutTagFile && typeId == kObjTagD) {
    return Make<TagD>(block);
  }
  if (layoutKind == kLayoutTagFile && typeId == kObjFileD) {
    return Make<FileD>(block);
  }
  if (layoutKind == kLayoutRelation && typeId == kObjNTag) {
    return Make<NTag>(block);
  }
  if (layoutKind == kLayoutRelation && typeId == kObjFTag) {
    return Make<FTag>(block);
  }
  if (layoutKind == kLayoutRelation && typeId == kObjVSTag) {
    return Make<VSTag>(block);
  }
  return ConstructRecordOfKind(layoutKind, block);
}

namespace {

const ObjTypeRow kObjTypeTable[] = {
    {kObjTypeD, kLayoutTypeD, sizeof(krnType_C), u"TypeD"},
    {kObjTagD, kLayoutTagFile, sizeof(TagD), u"TagD"},
    {kObjFileD, kLayoutTagFile, sizeof(FileD), u"FileD"},
    {kObjValD, kLayoutValD, sizeof(ValD), u"ValD"},
    {kObjNTag, kLayoutRelation, sizeof(NTag), u"NTag"},
    {kObjFTag, kLayoutRelation, sizeof(FTag), u"FTag"},
    {kObjVal, kLayoutVal, sizeof(Val), u"Val"},
    {kObjCP, kLayoutCP, sizeof(ControlPoint), u"CP"},
    {kObjPOI, kLayoutPOI, sizeof(krnPOI_C), u"POI"},
    {kObjWP, kLayoutWP, sizeof(krnWayPoint_C), u"WP"},
    {kObjLine, kLayoutLine, sizeof(krnLine_C), u"Line"},
    {kObjMap, kLayoutMap, sizeof(Map), u"Map"},
    {kObjPropInt, kLayoutPropInt, sizeof(PropInt), u"PropInt"},
    {kObjPropDouble, kLayoutPropDouble, sizeof(PropDouble), u"PropDouble"},
    {kObjPropText, kLayoutPropText, sizeof(PropText), u"PropText"},
    {kObjVP, kLayoutVP, sizeof(ViewPoint), u"VP"},
    {kObjGPSLog, kLayoutGPSLog, sizeof(GPSLog), u"GPSLog"},
    {kObjVStyle, kLayoutVStyle, sizeof(VStyle), u"VStyle"},
    {kObjVSTag, kLayoutRelation, sizeof(VSTag), u"VSTag"},
    {0, 0, 0, nullptr},
};

}  // namespace

const ObjTypeRow* GetObjTypeTable() { return kObjTypeTable; }

}  // namespace btd
