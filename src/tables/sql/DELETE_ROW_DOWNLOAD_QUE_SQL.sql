DELETE FROM varndownloadQue WHERE id = :id
