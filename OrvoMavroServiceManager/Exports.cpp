// The exported C entry points, forwarding to the one manager object.
#include "OrvoMavroServiceManager.h"
#include "ServiceManager.h"

namespace {

// Lives from library load to unload; destroys the last request's record then.
ORVO_MAVRO_SVC_MGR::ServiceManager g_ServiceManager;

}  // namespace

extern "C" {

ORVO_MAVRO_API int32_t CallingTestLayer(int32_t /*reserved*/, ORVO_MAVRO_SVC_MGR::WDocument* request,
                                        ORVO_MAVRO_SVC_MGR::WDocument* response) {
    return g_ServiceManager.CallingTestLayer(request, response);
}

ORVO_MAVRO_API int32_t CallingTestLayerMessage(int32_t /*reserved*/, const ORVO_MAVRO_SVC_MGR::WChar* request,
                                               ORVO_MAVRO_SVC_MGR::WDocument* response) {
    return g_ServiceManager.CallingTestLayer(request, response);
}

ORVO_MAVRO_API char* GetHelp() { return ORVO_MAVRO_SVC_MGR::ServiceManager::GetHelp(); }

ORVO_MAVRO_API char* GetLogFileName() { return g_ServiceManager.GetLogFileName(); }

ORVO_MAVRO_API void SetLogFileName(const char* path) { g_ServiceManager.SetLogFileName(path); }

}  // extern "C"
