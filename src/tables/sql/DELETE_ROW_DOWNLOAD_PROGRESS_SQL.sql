DELETE FROM varndownloadProgress WHERE id = :id
