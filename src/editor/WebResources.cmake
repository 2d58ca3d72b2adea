# The files the editor's web view may load are listed once, in web/resources.json. From that list
# this makes:
#   - the binary data target that compiles them into the plug-in (files from the framework tree
#     are copied into the build tree first, after a size check, so that a different framework
#     version cannot slip in unnoticed);
#   - WebResourceTable.h, the resource provider's table of request paths, aliases included;
#   - WebResourceSources.h, where each served file came from, for the tests.
# The page tests' server (tests/web/support/server.js) reads the same list.

function(velmora_add_web_resources target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "MANIFEST;WEB_DIR;FRAMEWORK_DIR" "")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${arg_MANIFEST}")
    file(READ "${arg_MANIFEST}" manifest)

    set(copied_dir "${CMAKE_CURRENT_BINARY_DIR}/web_resources/files")
    set(generated_dir "${CMAKE_CURRENT_BINARY_DIR}/web_resources/include")

    set(sources "")
    set(file_names "")
    set(table_rows "")
    set(source_rows "")

    string(JSON file_count LENGTH "${manifest}" files)
    math(EXPR last_file "${file_count} - 1")

    foreach(index RANGE ${last_file})
        string(JSON path GET "${manifest}" files ${index} path)
        string(JSON type GET "${manifest}" files ${index} type)
        string(JSON from ERROR_VARIABLE not_from_framework GET "${manifest}" files ${index} framework)

        if(NOT path MATCHES "^/[A-Za-z0-9_./-]+$" OR path MATCHES "(^|/)\\.\\.?(/|$)")
            message(FATAL_ERROR "${arg_MANIFEST}: \"${path}\" is not a plain request path")
        endif()

        if(not_from_framework)
            set(source "${arg_WEB_DIR}${path}")
            set(origin "${source}")
        else()
            string(JSON expected_size GET "${manifest}" files ${index} size)
            set(original "${arg_FRAMEWORK_DIR}/${from}")
            file(SIZE "${original}" size)

            if(NOT size EQUAL expected_size)
                message(FATAL_ERROR "${from} of the framework is ${size} bytes, expected ${expected_size}: wrong framework version?")
            endif()

            set(source "${copied_dir}${path}")
            set(origin "${original}")
            configure_file("${original}" "${source}" COPYONLY)
        endif()

        # The compiled-in resources are known by file name alone, so no two may share one.
        get_filename_component(name "${source}" NAME)

        if(name IN_LIST file_names)
            message(FATAL_ERROR "${arg_MANIFEST}: two files are named ${name}")
        endif()

        list(APPEND file_names "${name}")
        list(APPEND sources "${source}")
        set(file_of_${index} "${name}")
        set(type_of_${index} "${type}")
        set(index_of_path_${path} ${index})
        string(APPEND table_rows "        { \"${path}\", \"${name}\", \"${type}\" },\n")
        string(APPEND source_rows "        { \"${path}\", \"${origin}\" },\n")
    endforeach()

    string(JSON alias_count LENGTH "${manifest}" aliases)
    math(EXPR last_alias "${alias_count} - 1")

    foreach(index RANGE ${last_alias})
        string(JSON alias MEMBER "${manifest}" aliases ${index})
        string(JSON aliased GET "${manifest}" aliases "${alias}")

        if(NOT DEFINED index_of_path_${aliased})
            message(FATAL_ERROR "${arg_MANIFEST}: the alias \"${alias}\" names ${aliased}, which is not in the list")
        endif()

        set(i ${index_of_path_${aliased}})
        string(APPEND table_rows "        { \"${alias}\", \"${file_of_${i}}\", \"${type_of_${i}}\" },\n")
    endforeach()

    juce_add_binary_data(${target}
        HEADER_NAME BinaryData.h
        NAMESPACE BinaryData
        SOURCES ${sources})

    file(CONFIGURE OUTPUT "${generated_dir}/WebResourceTable.h" @ONLY CONTENT [=[
// Generated from web/resources.json by src/editor/WebResources.cmake: edit those, not this.
#pragma once

namespace velmora::webresources
{
    struct ServedFile
    {
        const char* path;     // the exact request path
        const char* fileName; // the compiled-in file's original name
        const char* mimeType;
    };

    inline constexpr ServedFile servedFiles[] {
@table_rows@    };
} // namespace velmora::webresources
]=])

    file(CONFIGURE OUTPUT "${generated_dir}/WebResourceSources.h" @ONLY CONTENT [=[
// Generated from web/resources.json by src/editor/WebResources.cmake: edit those, not this.
#pragma once

namespace velmora::webresources
{
    struct SourceFile
    {
        const char* path; // the request path
        const char* file; // the file served for it, in the source tree or the framework's
    };

    inline constexpr SourceFile sourceFiles[] {
@source_rows@    };
} // namespace velmora::webresources
]=])

    target_include_directories(${target} INTERFACE "${generated_dir}")
endfunction()
