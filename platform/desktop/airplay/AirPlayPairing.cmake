# HomeKit and legacy pairing, the encrypted channel and the choice between
# them: plain data on OpenSSL 3 and libplist, no Qt, so that the desktop
# program, the tests and the fuzz build (which has no desktop) share it.
if(NOT TARGET tormalune_airplay_pairing)
  find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PAIRING_PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
  set(pairing_dir ${PROJECT_SOURCE_DIR}/platform/desktop/airplay)
  add_library(tormalune_airplay_pairing STATIC
    ${pairing_dir}/Crypto.cpp
    ${pairing_dir}/Ed25519Key.cpp
    ${pairing_dir}/HapChannelKeys.cpp
    ${pairing_dir}/HapCredentials.cpp
    ${pairing_dir}/HapFrameReader.cpp
    ${pairing_dir}/HapFrameWriter.cpp
    ${pairing_dir}/HapPairSetup.cpp
    ${pairing_dir}/HapPairVerify.cpp
    ${pairing_dir}/LegacyCredentials.cpp
    ${pairing_dir}/LegacyPairSetup.cpp
    ${pairing_dir}/LegacyPairVerify.cpp
    ${pairing_dir}/PairingStep.cpp
    ${pairing_dir}/ReceiverAccess.cpp
    ${pairing_dir}/SrpClient.cpp
    ${pairing_dir}/Tlv8.cpp
    ${pairing_dir}/X25519Key.cpp
  )
  target_include_directories(tormalune_airplay_pairing PUBLIC ${PROJECT_SOURCE_DIR}/platform/desktop)
  target_link_libraries(tormalune_airplay_pairing PUBLIC OpenSSL::Crypto PRIVATE PkgConfig::PAIRING_PLIST)
endif()
