# Run by cpack on the staging tree before it makes the Debian package: the documentation files that
# Debian requires, manual pages compressed as its policy says, and binaries stripped like dh_strip.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
set(overrides "${root}/share/lintian/overrides")
file(MAKE_DIRECTORY "${doc}" "${overrides}")
file(COPY_FILE "${CPACK_LOOPWALL_COPYRIGHT}" "${doc}/copyright")
file(COPY_FILE "${CPACK_LOOPWALL_CHANGELOG}" "${doc}/changelog.Debian")
file(COPY_FILE "${CPACK_LOOPWALL_OVERRIDES}" "${overrides}/${CPACK_PACKAGE_NAME}")
file(GLOB manpages "${root}/share/man/man*/*.[1-9]")
# -n leaves out the name and time stamp, so that the same input gives the same package.
execute_process(COMMAND gzip -9nf "${doc}/changelog.Debian" ${manpages} COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD "${doc}" "${overrides}" "${root}/share/lintian"
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                           WORLD_READ WORLD_EXECUTE)
file(GLOB docs "${doc}/*" "${overrides}/*")
file(CHMOD ${docs} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# cpack's strip keeps the compiler's notes, which only take room.
find_program(strip_tool strip REQUIRED)
file(GLOB programs "${root}/bin/*")
execute_process(COMMAND "${strip_tool}" --remove-section=.comment --remove-section=.note ${programs}
                COMMAND_ERROR_IS_FATAL ANY)
