// libmpv is loaded when the first handle is made, not when the program starts. With the codecs and
// formats behind it, it brings some two hundred libraries, and loading them at the start took three
// times as long as the rest of the start up to the window. The calls the devices make are defined
// here under libmpv's own names and forward to the library once it is loaded.

#include <mpv/client.h>
#include <mpv/render.h>

#include <dlfcn.h>
#include <malloc.h>

#include <initializer_list>

namespace {

void* Library()
{
    static void* const library = [] {
        // The decoders' threads allocate their frames in arenas of their own, whose free space at
        // the top glibc gives back only above a threshold that it raises to twice the largest
        // block freed so far: after a 4K or 8K file, hundreds of MiB stayed resident with nothing
        // playing. A fixed threshold gives them back as the file closes.
        mallopt(M_TRIM_THRESHOLD, 1 << 20);
        for (const char* name : {"libmpv.so.2", "libmpv.so.1", "libmpv.so"})
            if (void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL))
                return handle;
        return static_cast<void*>(nullptr);
    }();
    return library;
}

// The library's own definition: a lookup in its handle never finds the ones below.
template <typename Function>
Function* Symbol(const char* name)
{
    void* const library = Library();
    return library ? reinterpret_cast<Function*>(dlsym(library, name)) : nullptr;
}

#define LOOPWALL_MPV_CALL(name, fallback, ...)                                                                    \
    static auto* const call = Symbol<decltype(name)>(#name);                                                    \
    return call ? call(__VA_ARGS__) : fallback

} // namespace

extern "C" {

mpv_handle* mpv_create(void)
{
    LOOPWALL_MPV_CALL(mpv_create, nullptr);
}

int mpv_initialize(mpv_handle* ctx)
{
    LOOPWALL_MPV_CALL(mpv_initialize, MPV_ERROR_UNINITIALIZED, ctx);
}

void mpv_terminate_destroy(mpv_handle* ctx)
{
    static auto* const call = Symbol<decltype(mpv_terminate_destroy)>("mpv_terminate_destroy");
    if (call)
        call(ctx);
}

int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data)
{
    LOOPWALL_MPV_CALL(mpv_set_option_string, MPV_ERROR_UNINITIALIZED, ctx, name, data);
}

int mpv_command(mpv_handle* ctx, const char** args)
{
    LOOPWALL_MPV_CALL(mpv_command, MPV_ERROR_UNINITIALIZED, ctx, args);
}

int mpv_command_node(mpv_handle* ctx, mpv_node* args, mpv_node* result)
{
    LOOPWALL_MPV_CALL(mpv_command_node, MPV_ERROR_UNINITIALIZED, ctx, args, result);
}

void mpv_free_node_contents(mpv_node* node)
{
    static auto* const call = Symbol<decltype(mpv_free_node_contents)>("mpv_free_node_contents");
    if (call)
        call(node);
}

int mpv_set_property(mpv_handle* ctx, const char* name, mpv_format format, void* data)
{
    LOOPWALL_MPV_CALL(mpv_set_property, MPV_ERROR_UNINITIALIZED, ctx, name, format, data);
}

int mpv_set_property_async(mpv_handle* ctx, uint64_t reply_userdata, const char* name, mpv_format format, void* data)
{
    LOOPWALL_MPV_CALL(mpv_set_property_async, MPV_ERROR_UNINITIALIZED, ctx, reply_userdata, name, format, data);
}

int mpv_get_property(mpv_handle* ctx, const char* name, mpv_format format, void* data)
{
    LOOPWALL_MPV_CALL(mpv_get_property, MPV_ERROR_UNINITIALIZED, ctx, name, format, data);
}

char* mpv_get_property_string(mpv_handle* ctx, const char* name)
{
    LOOPWALL_MPV_CALL(mpv_get_property_string, nullptr, ctx, name);
}

void mpv_free(void* data)
{
    static auto* const call = Symbol<decltype(mpv_free)>("mpv_free");
    if (call)
        call(data);
}

int mpv_observe_property(mpv_handle* mpv, uint64_t reply_userdata, const char* name, mpv_format format)
{
    LOOPWALL_MPV_CALL(mpv_observe_property, MPV_ERROR_UNINITIALIZED, mpv, reply_userdata, name, format);
}

int mpv_unobserve_property(mpv_handle* mpv, uint64_t registered_reply_userdata)
{
    LOOPWALL_MPV_CALL(mpv_unobserve_property, MPV_ERROR_UNINITIALIZED, mpv, registered_reply_userdata);
}

int mpv_hook_add(mpv_handle* ctx, uint64_t reply_userdata, const char* name, int priority)
{
    LOOPWALL_MPV_CALL(mpv_hook_add, MPV_ERROR_UNINITIALIZED, ctx, reply_userdata, name, priority);
}

int mpv_hook_continue(mpv_handle* ctx, uint64_t id)
{
    LOOPWALL_MPV_CALL(mpv_hook_continue, MPV_ERROR_UNINITIALIZED, ctx, id);
}

mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout)
{
    LOOPWALL_MPV_CALL(mpv_wait_event, nullptr, ctx, timeout);
}

mpv_handle* mpv_create_client(mpv_handle* ctx, const char* name)
{
    LOOPWALL_MPV_CALL(mpv_create_client, nullptr, ctx, name);
}

void mpv_destroy(mpv_handle* ctx)
{
    static auto* const call = Symbol<decltype(mpv_destroy)>("mpv_destroy");
    if (call)
        call(ctx);
}

void mpv_wakeup(mpv_handle* ctx)
{
    static auto* const call = Symbol<decltype(mpv_wakeup)>("mpv_wakeup");
    if (call)
        call(ctx);
}

void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d)
{
    static auto* const call = Symbol<decltype(mpv_set_wakeup_callback)>("mpv_set_wakeup_callback");
    if (call)
        call(ctx, cb, d);
}

int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params)
{
    LOOPWALL_MPV_CALL(mpv_render_context_create, MPV_ERROR_UNINITIALIZED, res, mpv, params);
}

void mpv_render_context_set_update_callback(mpv_render_context* ctx, mpv_render_update_fn callback, void* callback_ctx)
{
    static auto* const call =
        Symbol<decltype(mpv_render_context_set_update_callback)>("mpv_render_context_set_update_callback");
    if (call)
        call(ctx, callback, callback_ctx);
}

uint64_t mpv_render_context_update(mpv_render_context* ctx)
{
    LOOPWALL_MPV_CALL(mpv_render_context_update, 0, ctx);
}

int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params)
{
    LOOPWALL_MPV_CALL(mpv_render_context_render, MPV_ERROR_UNINITIALIZED, ctx, params);
}

void mpv_render_context_report_swap(mpv_render_context* ctx)
{
    static auto* const call = Symbol<decltype(mpv_render_context_report_swap)>("mpv_render_context_report_swap");
    if (call)
        call(ctx);
}

void mpv_render_context_free(mpv_render_context* ctx)
{
    static auto* const call = Symbol<decltype(mpv_render_context_free)>("mpv_render_context_free");
    if (call)
        call(ctx);
}

} // extern "C"
