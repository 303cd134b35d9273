#pragma once
// For the .cpp that defines a class's field list: the four backends, and the macro that
// instantiates the list for each of them.
//
//   template<class TransferFunction>
//   void Camera::Transfer(TransferFunction& transfer)
//   {
//       Super::Transfer(transfer);
//       TRANSFER(m_FieldOfView);
//       ...
//   }
//   INSTANTIATE_TEMPLATE_TRANSFER(Camera)
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/RemapReferencesTransfer.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#define INSTANTIATE_TEMPLATE_TRANSFER(klass) \
    template void klass::Transfer<TypeTreeBuilder>(TypeTreeBuilder&); \
    template void klass::Transfer<BinaryReadTransfer>(BinaryReadTransfer&); \
    template void klass::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&); \
    template void klass::Transfer<RemapReferencesTransfer>(RemapReferencesTransfer&);
